#include "server/session_messages.hpp"

#include "server/routes/ws_messages.hpp"

namespace tessavaron::server {

json::OrderedJson to_json(const PresentationState& state) {
  json::OrderedJson object = json::OrderedJson::object();
  object["current_slide"] = state.current_slide;
  object["slide_count"] = state.slide_count;
  return object;
}

PresentationState get_presentation_state(ServerState& state) {
  return state.with_session([](const SessionState& session) {
    return PresentationState{session.current_slide, session.slide_count};
  });
}

// Each broadcast takes its place in the order under the session lock; the returned wake-ups,
// which write to the viewers' sockets, run once the lock is released.

void navigate_slide(ServerState& state, std::uint64_t index) {
  std::string text = navigate_text(index);
  state.with_session([&](SessionState& session) {
    session.current_slide = index;
    return session.tx->publish(std::move(text));  // no viewer is no error
  });
}

Status broadcast_draw(ServerState& state, const std::string& message) {
  // Every viewer reads the text with the browser's JSON.parse, which refuses what the strict
  // reader refuses (a byte-order mark, say); a repeated key is not this command's concern.
  const auto parsed = json::parse_strict(message, json::DuplicateKeys::LastWins);
  if (!parsed) {
    return fail("Invalid JSON in broadcast_draw");
  }
  const json::Json& value = *parsed;
  const auto type = value.is_object() ? value.find("type") : value.end();
  const bool known = value.is_object() && type != value.end() && type->is_string() &&
                     (*type == "draw" || *type == "zoom" || *type == "spotlight");
  if (!known) {
    return fail("Invalid message type in broadcast_draw");
  }
  state.with_session([&](SessionState& session) { return session.tx->publish(message); });
  return {};
}

std::string cursor_text(double x, double y, bool visible) {
  if (!visible) {
    return R"({"type":"cursor","visible":false})";
  }
  return R"({"type":"cursor","x":)" + json::format_number(x) + R"(,"y":)" + json::format_number(y) +
         R"(,"visible":true})";
}

void broadcast_cursor(ServerState& state, double x, double y, bool visible) {
  std::string text = cursor_text(x, y, visible);
  state.with_session([&](SessionState& session) { return session.tx->publish(std::move(text)); });
}

}  // namespace tessavaron::server
