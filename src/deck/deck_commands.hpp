#pragma once

#include <vector>

#include "lib/command_bridge.hpp"

namespace tessavaron::deck {

// validate_presentation and detect_file_format.
std::vector<CommandSpec> deck_commands();

}  // namespace tessavaron::deck
