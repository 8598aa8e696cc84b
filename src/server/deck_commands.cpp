#include "server/deck_commands.hpp"

namespace tessavaron::server {

std::vector<CommandSpec> deck_commands() { return {}; }

}  // namespace tessavaron::server
