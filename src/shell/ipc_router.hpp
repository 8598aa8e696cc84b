#pragma once

// Routes one message of the page relay (PROTOCOL.md): refuses callers other than the main
// window's front-end, checks built-in commands against the window's grants and hands every other
// name to the command bridge. No GTK here; the shell supplies how work reaches the main thread.
//
// Thread use: `handle` is called on the main thread; replies are delivered on the main thread.

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "config/app_config.hpp"
#include "lib/command_bridge.hpp"
#include "lib/json.hpp"

namespace tessavaron::shell {

inline constexpr std::string_view APP_ORIGIN = "tessavaron://localhost";
using config::MAIN_WINDOW;

struct Caller {
  std::string window_label;
  std::string page_uri;  // the window's top-level address
};

// A built-in command of the framework layer. It reads its arguments as a bridge command does and
// settles through the bridge's reply (`encode_reply`), exactly once, from any thread.
using Builtin = std::function<void(const Arguments& args, const Caller& caller, ReplyFn reply)>;

// A built-in that answers before it returns, from a body like a bridge command's.
Builtin sync_builtin(
    std::function<Result<json::OrderedJson>(const Arguments& args, const Caller& caller)> body);

// Whether the address is a page of the embedded front-end.
bool is_app_page(std::string_view uri);

class IpcRouter {
 public:
  // `post_to_main` moves a reply produced on a pool thread back to the main thread.
  IpcRouter(CommandContext context, std::function<void(std::function<void()>)> post_to_main,
            std::function<std::span<const std::string_view>(std::string_view window_label)> grants);

  void add_builtin(std::string name, Builtin builtin);

  // The handler of the application's own commands (the command bridge's `dispatch_command`).
  using CommandHandler =
      std::function<bool(std::string_view, const json::Json&, const CommandContext&, ReplyFn)>;
  void set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }

  // Handles the message text; `reply` gets the reply envelope text {"id","ok","value"}.
  void handle(const Caller& caller, std::string_view text, std::function<void(std::string)> reply);

 private:
  // Every answer, a built-in's or a command's, reaches the page as an envelope this one way.
  ReplyFn envelope_reply(const json::Json& id, std::function<void(std::string)> reply) const;

  CommandContext context_;
  std::function<void(std::function<void()>)> post_to_main_;
  std::function<std::span<const std::string_view>(std::string_view)> grants_;
  std::map<std::string, Builtin, std::less<>> builtins_;
  CommandHandler command_handler_;
};

// {"id":…,"ok":…,"value":…} with the reply's JSON inserted as it is.
std::string reply_envelope(const json::Json& id, const CommandReply& reply);

}  // namespace tessavaron::shell
