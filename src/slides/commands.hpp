#pragma once

#include <vector>

#include "lib/command_bridge.hpp"

namespace tessavaron::slides {

// Recent files, watched folders, download, sample, onboarding, reveal, and the two dialogs.
std::vector<CommandSpec> library_commands();

}  // namespace tessavaron::slides
