#pragma once

#include <vector>

#include "lib/command_bridge.hpp"

namespace tessavaron::server {

// The session commands: start_presentation, stop_presentation, navigate_slide, broadcast_draw,
// broadcast_cursor, open_audience_window, close_audience_window, get_presentation_state.
std::vector<CommandSpec> session_commands();

}  // namespace tessavaron::server
