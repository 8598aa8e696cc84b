#pragma once

#include <vector>

#include "lib/command_bridge.hpp"

namespace tessavaron::skills {

// get_skill_status, get_latest_version, check_git_available.
std::vector<CommandSpec> skill_commands();

}  // namespace tessavaron::skills
