#include "server/commands.hpp"

#include "server/audience_window.hpp"
#include "server/session_messages.hpp"
#include "server/session_start.hpp"
#include "server/state.hpp"

namespace tessavaron::server {
namespace {

using Reply = Result<json::OrderedJson>;

// The program puts the session's state into every command's context.
std::shared_ptr<ServerState> shared_state(const CommandContext& context) {
  return std::static_pointer_cast<ServerState>(context.state);
}
ServerState& state(const CommandContext& context) {
  return *static_cast<ServerState*>(context.state.get());
}

// Every argument is read before anything happens, so a call the bridge rejects leaves the
// running presentation as it was.
Reply start_command(const Arguments& args, const CommandContext& context) {
  TRY(file_path, args.path("filePath"));
  TRY(port, args.optional_port("port"));
  TRY(started,
      start_presentation(shared_state(context), context.app, context.runtime, *file_path, *port));
  return to_json(*started);
}

Reply stop_command(const Arguments&, const CommandContext& context) {
  stop_presentation(state(context));
  return json::OrderedJson();
}

Reply navigate_command(const Arguments& args, const CommandContext& context) {
  TRY(index, args.uint("index"));
  navigate_slide(state(context), *index);
  return json::OrderedJson();
}

Reply draw_command(const Arguments& args, const CommandContext& context) {
  TRY(message, args.text("msg"));
  TRY_STATUS(broadcast_draw(state(context), *message));
  return json::OrderedJson();
}

Reply cursor_command(const Arguments& args, const CommandContext& context) {
  TRY(x, args.number("x"));
  TRY(y, args.number("y"));
  TRY(visible, args.flag("visible"));
  broadcast_cursor(state(context), *x, *y, *visible);
  return json::OrderedJson();
}

Reply state_command(const Arguments&, const CommandContext& context) {
  return to_json(get_presentation_state(state(context)));
}

Reply open_audience_command(const Arguments& args, const CommandContext& context) {
  TRY(port, args.port("port"));
  if (!context.app) {
    return fail("Failed to open audience window: no application window system");
  }
  TRY_STATUS(open_audience_window(*context.app, *port));
  return json::OrderedJson();
}

Reply close_audience_command(const Arguments&, const CommandContext& context) {
  if (!context.app) {
    return json::OrderedJson();
  }
  TRY_STATUS(close_audience_window(*context.app));
  return json::OrderedJson();
}

}  // namespace

std::vector<CommandSpec> session_commands() {
  return {
      {"start_presentation", CommandMode::Async, start_command},
      {"stop_presentation", CommandMode::Async, stop_command},
      // The presenter's messages keep the order in which the page sent them: a "move" that
      // overtook its "start" would lose a stroke segment on every viewer.
      {"navigate_slide", CommandMode::Ordered, navigate_command},
      {"broadcast_draw", CommandMode::Ordered, draw_command},
      {"broadcast_cursor", CommandMode::Ordered, cursor_command},
      {"get_presentation_state", CommandMode::Async, state_command},
      {"open_audience_window", CommandMode::Async, open_audience_command},
      {"close_audience_window", CommandMode::Async, close_audience_command},
  };
}

}  // namespace tessavaron::server
