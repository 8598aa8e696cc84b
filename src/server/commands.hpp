#pragma once

#include <memory>
#include <vector>

#include "lib/command_bridge.hpp"
#include "server/state.hpp"

namespace tessavaron::server {

// The session commands: start_presentation, stop_presentation, navigate_slide, broadcast_draw,
// broadcast_cursor, open_audience_window, close_audience_window, get_presentation_state. Each
// holds a reference to `state`, the process's one session.
std::vector<CommandSpec> session_commands(std::shared_ptr<ServerState> state);

}  // namespace tessavaron::server
