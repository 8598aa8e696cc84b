#pragma once

// The desktop application: start-up in its fixed order, then the window event loop until the
// application ends.

#include <span>

#include "lib/command_bridge.hpp"

namespace tessavaron::shell {

// Never returns: when the event loop ends the process exits with the loop's exit code. The only
// argument it knows is "--automation", which only the WebDriver passes. `commands` are the ones
// the front-end may call.
[[noreturn]] void run(std::span<char*> arguments, CommandRegistry commands);

}  // namespace tessavaron::shell
