#include "shell/components/events.hpp"

#include <vector>

namespace tessavaron::shell {
namespace {

// Event names as the front-end writes them: letters, digits, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Result<std::string> event_name(const json::Json& args) {
  auto it = args.is_object() ? args.find("event") : args.end();
  if (!args.is_object() || it == args.end() || !it->is_string()) return fail("missing event name");
  auto name = it->get<std::string>();
  if (!is_valid_event_name(name)) {
    return fail("invalid event name `" + name +
                "`: only alphanumeric characters, `-`, `/`, `:` and `_` are allowed");
  }
  return name;
}

}  // namespace

std::uint64_t EventHub::listen(std::string_view window_label, std::string event) {
  const auto id = next_id_++;
  listeners_.emplace(id, Listener{std::string(window_label), std::move(event)});
  return id;
}

void EventHub::unlisten(std::string_view window_label, std::uint64_t id) {
  auto it = listeners_.find(id);
  if (it != listeners_.end() && it->second.window_label == window_label) listeners_.erase(it);
}

void EventHub::emit(std::string_view event, const json::Json& payload,
                    std::string_view target_window) {
  // Listeners may unlisten while their event is delivered; deliver from a copy.
  std::vector<std::pair<std::uint64_t, std::string>> targets;
  for (const auto& [id, listener] : listeners_) {
    if (listener.event != event) continue;
    if (!target_window.empty() && listener.window_label != target_window) continue;
    targets.emplace_back(id, listener.window_label);
  }
  for (const auto& [id, window] : targets) {
    json::OrderedJson envelope;
    envelope["event"] = event;
    envelope["id"] = id;
    envelope["payload"] = json::OrderedJson::parse(payload.dump());
    deliver_(window, json::write_compact(envelope));
  }
}

void EventHub::forget_window(std::string_view window_label) {
  std::erase_if(listeners_,
                [&](const auto& entry) { return entry.second.window_label == window_label; });
}

void EventHub::register_builtins(IpcRouter& router) {
  router.add_builtin("plugin:event|listen",
                     [this](const json::Json& args, const Caller& caller, BuiltinReply reply) {
                       auto name = event_name(args);
                       if (!name) return reply(name.take_error());
                       reply(json::Json(listen(caller.window_label, std::move(name).value())));
                     });
  router.add_builtin("plugin:event|unlisten",
                     [this](const json::Json& args, const Caller& caller, BuiltinReply reply) {
                       auto name = event_name(args);
                       if (!name) return reply(name.take_error());
                       auto id = args.find("eventId");
                       if (id == args.end() || !id->is_number_unsigned())
                         return reply(fail("missing or invalid `eventId`"));
                       unlisten(caller.window_label, id->get<std::uint64_t>());
                       reply(json::Json(nullptr));
                     });
  router.add_builtin("plugin:event|emit",
                     [this](const json::Json& args, const Caller&, BuiltinReply reply) {
                       auto name = event_name(args);
                       if (!name) return reply(name.take_error());
                       emit(*name, args.value("payload", json::Json(nullptr)));
                       reply(json::Json(nullptr));
                     });
  router.add_builtin(
      "plugin:event|emit_to", [this](const json::Json& args, const Caller&, BuiltinReply reply) {
        auto name = event_name(args);
        if (!name) return reply(name.take_error());
        std::string target;
        if (auto it = args.find("target"); it != args.end()) {
          if (it->is_string())
            target = it->get<std::string>();
          else if (it->is_object() && it->contains("label") && (*it)["label"].is_string())
            target = (*it)["label"].get<std::string>();
        }
        if (target.empty()) return reply(fail("missing or invalid `target`"));
        emit(*name, args.value("payload", json::Json(nullptr)), target);
        reply(json::Json(nullptr));
      });
}

}  // namespace tessavaron::shell
