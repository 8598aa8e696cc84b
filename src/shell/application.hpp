#pragma once

// The desktop application: start-up in its fixed order, then the window event loop until the
// application ends.

#include <memory>
#include <span>

#include "lib/command_bridge.hpp"
#include "server/state.hpp"

namespace tessavaron::shell {

// Never returns: when the event loop ends the process exits with the loop's exit code. The only
// argument it knows is "--automation", which only the WebDriver passes. `state` is the session's,
// kept as the application's managed state; `commands` are the ones the front-end may call.
[[noreturn]] void run(std::span<char*> arguments, std::shared_ptr<server::ServerState> state,
                      CommandRegistry commands);

}  // namespace tessavaron::shell
