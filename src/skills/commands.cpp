#include "skills/commands.hpp"

namespace tessavaron::skills {

std::vector<CommandSpec> skill_commands() { return {}; }

}  // namespace tessavaron::skills
