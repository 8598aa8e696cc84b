/*
 * Checks and dispatches one message of the page relay. `handle` parses it strictly, takes `id`,
 * `cmd` and `args`, and refuses any caller that is not the main window on an app page. Names
 * starting with "plugin:" need a grant and a registered built-in; every other name goes to the
 * command handler. Rejections are answered at once through the raw `reply`. Answers from built-ins
 * and commands go through envelope_reply, which builds the envelope on the answering thread and
 * posts its delivery through the injected `post_to_main`.
 */
#include "shell/ipc_router.hpp"

#include <algorithm>
#include <memory>

namespace tessavaron::shell {

bool is_app_page(std::string_view uri) {
  // The prefix match is exact and case-sensitive.
  if (!uri.starts_with(APP_ORIGIN)) {
    return false;
  }
  const auto rest = uri.substr(APP_ORIGIN.size());
  return rest.empty() || rest.front() == '/';
}

std::string reply_envelope(const json::Json& id, const CommandReply& reply) {
  // The id is written back as it came (number, string or null): id 7 with a good reply gives
  // {"id":7,"ok":true,"value":…}.
  std::string text = "{\"id\":" + json::write_compact(id) +
                     ",\"ok\":" + (reply.ok ? "true" : "false") + ",\"value\":";
  text += reply.json;
  text += '}';
  return text;
}

Builtin sync_builtin(
    std::function<Result<json::OrderedJson>(const Arguments& args, const Caller& caller)> body) {
  return
      [body = std::move(body)](const Arguments& args, const Caller& caller, const ReplyFn& reply) {
        // The body's Result is encoded and replied exactly once, before the built-in returns.
        reply(encode_reply(body(args, caller)));
      };
}

IpcRouter::IpcRouter(CommandContext context,
                     std::function<void(std::function<void()>)> post_to_main,
                     std::function<std::span<const std::string_view>(std::string_view)> grants)
    : context_(std::move(context)),
      post_to_main_(std::move(post_to_main)),
      grants_(std::move(grants)) {}

void IpcRouter::add_builtin(std::string name, Builtin builtin) {
  // Registering a name again replaces the earlier built-in.
  builtins_.insert_or_assign(std::move(name), std::move(builtin));
}

ReplyFn IpcRouter::envelope_reply(const json::Json& id,
                                  std::function<void(std::string)> reply) const {
  // The reply is held through a shared pointer, so every copy of the ReplyFn and every posted
  // closure reach the one function without copying it.
  auto shared_reply = std::make_shared<std::function<void(std::string)>>(std::move(reply));
  return [id, post = post_to_main_, shared_reply](const CommandReply& answer) {
    std::string envelope = reply_envelope(id, answer);
    post([shared_reply, envelope = std::move(envelope)] { (*shared_reply)(envelope); });
  };
}

void IpcRouter::handle(const Caller& caller, std::string_view text,
                       std::function<void(std::string)> reply) {
  const auto reject = [&reply](const json::Json& id, const std::string& message) {
    // Rejections bypass envelope_reply and reply directly on the calling thread, with no post.
    reply(reply_envelope(id, encode_reply(fail(message))));
  };

  auto message = json::parse_strict(text);
  if (!message || !message->is_object()) {
    // Without an object there is no id to echo, so the envelope carries null.
    reject(nullptr, "invalid message: expected {\"id\", \"cmd\", \"args\"}");
    return;
  }
  // A message without an id is still answered, with a null id.
  json::Json id = message->contains("id") ? (*message)["id"] : json::Json(nullptr);
  const auto cmd = message->find("cmd");
  if (cmd == message->end() || !cmd->is_string()) {
    reject(id, "invalid message: `cmd` must be a command name");
    return;
  }
  const std::string name = cmd->get<std::string>();
  // Moved, not copied: a narration take's argument is 70 MB.
  json::Json args =
      message->contains("args") ? std::move((*message)["args"]) : json::Json::object();

  // Decks are arbitrary pages: nothing but the main window's own front-end may call anything.
  if (caller.window_label != MAIN_WINDOW || !is_app_page(caller.page_uri)) {
    // The caller check comes after parsing, so malformed text from any window is answered with
    // "invalid message" rather than this refusal.
    reject(id,
           "Command " + name + " not allowed: only the application's own page may call commands");
    return;
  }

  if (name.starts_with("plugin:")) {
    const auto granted = grants_(caller.window_label);
    // The grant check comes before the lookup, so a name that is neither granted nor registered is
    // reported as "no grant".
    if (std::find(granted.begin(), granted.end(), name) == granted.end()) {
      reject(id, name + " not allowed on window `" + caller.window_label + "`: no grant");
      return;
    }
    auto builtin = builtins_.find(name);
    if (builtin == builtins_.end()) {
      reject(id, name + " is not available on this platform");
      return;
    }
    builtin->second(Arguments(name, args), caller, envelope_reply(id, std::move(reply)));
    return;
  }

  // Without a handler, every name that is not a built-in is answered as not found.
  if (!command_handler_) {
    reject(id, "Command " + name + " not found");
    return;
  }
  command_handler_(name, args, context_, envelope_reply(id, std::move(reply)));
}

}  // namespace tessavaron::shell
