#include "slides/commands.hpp"

namespace tessavaron::slides {

std::vector<CommandSpec> library_commands() { return {}; }

}  // namespace tessavaron::slides
