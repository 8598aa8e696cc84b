#pragma once

#include <filesystem>

#include "lib/result.hpp"

namespace tessavaron {

inline constexpr const char* HOME_DIRECTORY_ERROR = "Could not determine home directory";

// The current user's home folder: $HOME when set and not empty, else the password database's
// entry for the user. Looked up afresh on every call.
Result<std::filesystem::path> home_dir();

// The per-user data folder, the home folder joined with ".tessavaron". Neither creates nor checks
// the folder; each writer creates what it needs.
Result<std::filesystem::path> config_dir();

}  // namespace tessavaron
