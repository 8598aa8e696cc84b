/*
 * Keeps a table of page listeners keyed by numeric id and turns each emit into JSON envelopes
 * passed to the shell's deliver function. Pages reach it through four router built-ins. listen
 * stores the calling window's label with an event name and returns a new id. unlisten removes an
 * id only when the window that owns it asks. emit and emit_to send a payload to every matching
 * listener, or to one window's listeners. Each of the four checks the event name before it acts,
 * and a window's listeners stay until unlisten or forget_window removes them.
 */
#include "shell/components/events.hpp"

#include <vector>

namespace tessavaron::shell {
namespace {

// Event names as the front-end writes them: letters, digits, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view name) {
  if (name.empty()) {
    return false;
  }
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) {
      return false;
    }
  }
  return true;
}

// All four built-ins call this, so a missing `event` or a name with any other character fails
// before the call does anything.
Result<std::string> event_name(const Arguments& args) {
  auto name = TRY(args.text("event").or_error("missing event name"));
  if (!is_valid_event_name(name)) {
    return fail("invalid event name `" + name +
                "`: only alphanumeric characters, `-`, `/`, `:` and `_` are allowed");
  }
  return name;
}

// A window's label, or an object naming one.
Result<std::string> target_window(const Arguments& args) {
  auto target = args.text("target");
  if (!target) {
    // `target` may be a plain label or an object whose text `label` gives it; an object without
    // one leaves the target unset and fails below.
    if (auto named = args.object("target")) {
      target = named->text("label");
    }
  }
  // An empty label must be refused here, because emit treats an empty target as every window.
  if (!target || target->empty()) {
    return fail("missing or invalid `target`");
  }
  return target;
}

json::Json payload_of(const Arguments& args) {
  // An absent payload is sent as JSON null, so every envelope has a `payload` key.
  const json::Json* payload = args.optional_value("payload");
  return payload != nullptr ? *payload : json::Json(nullptr);
}

}  // namespace

std::uint64_t EventHub::listen(std::string_view window_label, std::string event) {
  // Ids start at 1 and only grow, so an id is never handed out twice while the hub lives, even
  // after unlisten.
  const auto id = next_id_++;
  listeners_.emplace(id, Listener{std::string(window_label), std::move(event)});
  return id;
}

void EventHub::unlisten(std::string_view window_label, std::uint64_t id) {
  auto it = listeners_.find(id);
  // A window can remove only its own listeners; an unknown id, or one owned by another window, is
  // ignored without error.
  if (it != listeners_.end() && it->second.window_label == window_label) {
    listeners_.erase(it);
  }
}

void EventHub::emit(std::string_view event, const json::Json& payload,
                    std::string_view target_window) {
  // Listeners may unlisten while their event is delivered; deliver from a copy.
  std::vector<std::pair<std::uint64_t, std::string>> targets;
  for (const auto& [id, listener] : listeners_) {
    if (listener.event != event) {
      continue;
    }
    if (!target_window.empty() && listener.window_label != target_window) {
      continue;
    }
    targets.emplace_back(id, listener.window_label);
  }
  // The envelope keeps its declared key order; the payload is written as it is.
  const std::string head =
      "{\"event\":" + json::write_compact(json::Json(std::string(event))) + ",\"id\":";
  const std::string tail = ",\"payload\":" + json::write_compact(payload) + "}";
  for (const auto& [id, window] : targets) {
    std::string envelope = head;
    envelope += std::to_string(id);
    envelope += tail;
    // Each listener gets its own envelope, so a window with two listeners of the event receives it
    // twice, once per id.
    deliver_(window, envelope);
  }
}

void EventHub::forget_window(std::string_view window_label) {
  std::erase_if(listeners_,
                [&](const auto& entry) { return entry.second.window_label == window_label; });
}

void EventHub::register_builtins(IpcRouter& router) {
  router.add_builtin("plugin:event|listen",
                     sync_builtin([this](const Arguments& args,
                                         const Caller& caller) -> Result<json::OrderedJson> {
                       auto name = TRY(event_name(args));
                       return json::OrderedJson(listen(caller.window_label, std::move(name)));
                     }));
  router.add_builtin("plugin:event|unlisten",
                     sync_builtin([this](const Arguments& args,
                                         const Caller& caller) -> Result<json::OrderedJson> {
                       // The name is checked but not used; the id alone picks the listener.
                       TRY(event_name(args));
                       auto id = TRY(args.uint("eventId").or_error("missing or invalid `eventId`"));
                       unlisten(caller.window_label, id);
                       return json::OrderedJson(nullptr);
                     }));
  router.add_builtin(
      "plugin:event|emit",
      sync_builtin([this](const Arguments& args, const Caller&) -> Result<json::OrderedJson> {
        auto name = TRY(event_name(args));
        emit(name, payload_of(args));
        return json::OrderedJson(nullptr);
      }));
  router.add_builtin(
      "plugin:event|emit_to",
      sync_builtin([this](const Arguments& args, const Caller&) -> Result<json::OrderedJson> {
        auto name = TRY(event_name(args));
        auto target = TRY(target_window(args));
        emit(name, payload_of(args), target);
        return json::OrderedJson(nullptr);
      }));
}

}  // namespace tessavaron::shell
