#include "server/commands.hpp"

#include "server/audience_window.hpp"
#include "server/session_messages.hpp"
#include "server/session_start.hpp"
#include "server/slide_keys.hpp"
#include "server/state.hpp"

namespace tessavaron::server {
namespace {

using SessionCommand = CommandResult (*)(const std::shared_ptr<ServerState>& state,
                                         const Arguments& args, const CommandContext& context);

// Every argument is read before anything happens, so a call the bridge rejects leaves the
// running presentation as it was.
// A deck's scripts can reach the audience page around it (the two are of one origin) and leave
// timers there; the page is replaced whenever a presentation starts or ends, so that nothing of
// a deck outlives its presentation or reads the next one. A start that failed has stopped the
// previous server: the window is emptied.
void empty_audience_page(const CommandContext& context) {
  if (context.app) {
    context.app->renew_page(AUDIENCE_WINDOW_LABEL, NewPage::Empty, {});
  }
}

// The audience window shows the server that has just started, never the address it was opened
// on: that port may now be another program's. What an earlier deck left in the engine (its
// storage, caches and workers, on the same origin when the port is the same) is gone before any
// window loads the new deck: the audience window here, the presenter's stage once the reply
// has reached the console. Where it may not be gone, no window loads the new deck: the start is
// refused, since the stage is a frame of the console's own page and cannot be given a fresh
// engine of its own.
Status show_new_presentation(const CommandContext& context, std::uint16_t port) {
  if (context.app) {
    auto forgotten = context.app->forget_site_data();
    if (!forgotten) {
      return fail("Could not clear what the previous deck left in the program's windows (" +
                  forgotten.error() + "); the presentation was not started.");
    }
    context.app->renew_page(AUDIENCE_WINDOW_LABEL, NewPage::Address, audience_url(port));
  }
  return {};
}

CommandResult start_command(const std::shared_ptr<ServerState>& state, const Arguments& args,
                            const CommandContext& context) {
  auto file_path = TRY(args.path("filePath"));
  auto port = TRY(args.optional_port("port"));
  auto started = start_presentation(state, context.app, context.runtime, file_path, port);
  if (!started) {
    empty_audience_page(context);
    return fail(started.error());
  }
  if (auto shown = show_new_presentation(context, started->port); !shown) {
    stop_presentation(*state);
    empty_audience_page(context);
    return fail(shown.error());
  }
  return to_json(*started);
}

CommandResult stop_command(const std::shared_ptr<ServerState>& state, const Arguments&,
                           const CommandContext& context) {
  stop_presentation(*state);
  empty_audience_page(context);
  return json::OrderedJson(nullptr);
}

CommandResult navigate_command(const std::shared_ptr<ServerState>& state, const Arguments& args,
                               const CommandContext&) {
  auto index = TRY(args.uint("index"));
  const json::Json* step_value = args.optional_value("step");
  if (step_value == nullptr || step_value->is_null()) {
    navigate_slide(*state, index);
    return json::OrderedJson(nullptr);
  }
  // A slide key of the console: taken from the session's own slide, which may be ahead of the
  // console's (`index`) when the program moved it while the console did not answer. The answer
  // is the session's slide after the step (unchanged by a step out of the deck), so the console
  // shows where the session is.
  auto name = TRY(args.text("step"));
  const auto step = slide_step_named(name);
  if (!step) {
    return fail("Unknown slide step: " + name);
  }
  if (const auto moved = step_slide(*state, *step)) {
    return json::OrderedJson(*moved);
  }
  return json::OrderedJson(get_presentation_state(*state).current_slide);
}

CommandResult draw_command(const std::shared_ptr<ServerState>& state, const Arguments& args,
                           const CommandContext&) {
  auto message = TRY(args.text("msg"));
  return null_or_error(broadcast_draw(*state, message));
}

CommandResult cursor_command(const std::shared_ptr<ServerState>& state, const Arguments& args,
                             const CommandContext&) {
  auto x = TRY(args.number("x"));
  auto y = TRY(args.number("y"));
  auto visible = TRY(args.flag("visible"));
  broadcast_cursor(*state, x, y, visible);
  return json::OrderedJson(nullptr);
}

CommandResult state_command(const std::shared_ptr<ServerState>& state, const Arguments&,
                            const CommandContext&) {
  return to_json(get_presentation_state(*state));
}

CommandResult open_audience_command(const std::shared_ptr<ServerState>&, const Arguments& args,
                                    const CommandContext& context) {
  auto port = TRY(args.port("port"));
  if (!context.app) {
    return fail("Failed to open audience window: no application window system");
  }
  return null_or_error(open_audience_window(*context.app, port));
}

CommandResult close_audience_command(const std::shared_ptr<ServerState>&, const Arguments&,
                                     const CommandContext& context) {
  if (!context.app) {
    return json::OrderedJson(nullptr);
  }
  return null_or_error(close_audience_window(*context.app));
}

}  // namespace

std::vector<CommandSpec> session_commands(std::shared_ptr<ServerState> state) {
  const auto on_state = [&state](SessionCommand command) -> CommandBody {
    return [state, command](const Arguments& args, const CommandContext& context) {
      return command(state, args, context);
    };
  };
  return {
      {"start_presentation", CommandMode::Async, on_state(start_command)},
      {"stop_presentation", CommandMode::Async, on_state(stop_command)},
      // The presenter's messages keep the order in which the page sent them: a "move" that
      // overtook its "start" would lose a stroke segment on every viewer.
      {"navigate_slide", CommandMode::Ordered, on_state(navigate_command)},
      {"broadcast_draw", CommandMode::Ordered, on_state(draw_command)},
      {"broadcast_cursor", CommandMode::Ordered, on_state(cursor_command)},
      {"get_presentation_state", CommandMode::Async, on_state(state_command)},
      {"open_audience_window", CommandMode::Async, on_state(open_audience_command)},
      {"close_audience_window", CommandMode::Async, on_state(close_audience_command)},
  };
}

}  // namespace tessavaron::server
