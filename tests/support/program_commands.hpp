#pragma once

#include "lib/command_bridge.hpp"

namespace tessavaron::testing {

// Every feature's commands, assembled as the program assembles them; kept to the process's end
// as the program's are.
const CommandRegistry& program_commands();

}  // namespace tessavaron::testing
