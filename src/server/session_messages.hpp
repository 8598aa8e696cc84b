#pragma once

// The presenter's messages to viewers (navigation, drawing, pointer) and the session's position.

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/json.hpp"
#include "lib/result.hpp"
#include "server/state.hpp"

namespace tessavaron::server {

struct PresentationState {
  std::size_t current_slide = 0;
  std::size_t slide_count = 0;
};
json::OrderedJson to_json(const PresentationState& state);

PresentationState get_presentation_state(ServerState& state);

// Stores the index (not compared with the slide count) and broadcasts its navigate text under
// the same hold, so the stored index and the messages agree in order.
void navigate_slide(ServerState& state, std::uint64_t index);

// Broadcasts the text unchanged when it is JSON whose "type" is "draw", "zoom" or "spotlight".
Status broadcast_draw(ServerState& state, const std::string& message);

// {"type":"cursor","x":X,"y":Y,"visible":true}, or {"type":"cursor","visible":false}.
std::string cursor_text(double x, double y, bool visible);
void broadcast_cursor(ServerState& state, double x, double y, bool visible);

}  // namespace tessavaron::server
