#include "server/commands.hpp"

namespace tessavaron::server {

std::vector<CommandSpec> session_commands() { return {}; }

}  // namespace tessavaron::server
