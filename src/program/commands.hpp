#pragma once

// The program's command list, written once: every feature's commands over the process's one
// session state. The entry point hands it to the shell; the tests call the same list.

#include <memory>

#include "lib/command_bridge.hpp"
#include "server/state.hpp"

namespace tessavaron::program {

CommandRegistry program_commands(std::shared_ptr<server::ServerState> state);

}  // namespace tessavaron::program
