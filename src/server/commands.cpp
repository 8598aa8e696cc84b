#include "server/commands.hpp"

#include "server/audience_window.hpp"
#include "server/state.hpp"
#include "server/session_messages.hpp"
#include "server/session_start.hpp"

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
  auto file_path = args.path("filePath");
  if (!file_path) {
    return file_path.take_error();
  }
  auto port = args.optional_port("port");
  if (!port) {
    return port.take_error();
  }
  auto started = start_presentation(shared_state(context), context.app, context.runtime, *file_path, *port);
  if (!started) {
    return started.take_error();
  }
  return to_json(*started);
}

Reply stop_command(const Arguments&, const CommandContext& context) {
  stop_presentation(state(context));
  return json::OrderedJson();
}

Reply navigate_command(const Arguments& args, const CommandContext& context) {
  auto index = args.uint("index");
  if (!index) {
    return index.take_error();
  }
  navigate_slide(state(context), *index);
  return json::OrderedJson();
}

Reply draw_command(const Arguments& args, const CommandContext& context) {
  auto message = args.text("msg");
  if (!message) {
    return message.take_error();
  }
  if (auto sent = broadcast_draw(state(context), *message); !sent) {
    return sent.take_error();
  }
  return json::OrderedJson();
}

Reply cursor_command(const Arguments& args, const CommandContext& context) {
  auto x = args.number("x");
  if (!x) {
    return x.take_error();
  }
  auto y = args.number("y");
  if (!y) {
    return y.take_error();
  }
  auto visible = args.flag("visible");
  if (!visible) {
    return visible.take_error();
  }
  broadcast_cursor(state(context), *x, *y, *visible);
  return json::OrderedJson();
}

Reply state_command(const Arguments&, const CommandContext& context) {
  return to_json(get_presentation_state(state(context)));
}

Reply open_audience_command(const Arguments& args, const CommandContext& context) {
  auto port = args.port("port");
  if (!port) {
    return port.take_error();
  }
  if (!context.app) {
    return fail("Failed to open audience window: no application window system");
  }
  if (auto opened = open_audience_window(*context.app, *port); !opened) {
    return opened.take_error();
  }
  return json::OrderedJson();
}

Reply close_audience_command(const Arguments&, const CommandContext& context) {
  if (!context.app) {
    return json::OrderedJson();
  }
  if (auto closed = close_audience_window(*context.app); !closed) {
    return closed.take_error();
  }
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
