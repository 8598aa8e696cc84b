#include "notes/commands.hpp"

namespace tessavaron::notes {

std::vector<CommandSpec> notes_commands() { return {}; }

}  // namespace tessavaron::notes
