#pragma once

#include <chrono>

namespace tessavaron::skills {

// How long `git --version` may take; a git still running then (a hung wrapper, a stalled network
// home folder) is killed and counts as unavailable, so the check never holds its caller for good.
inline constexpr std::chrono::seconds GIT_CHECK_LIMIT{10};

// Whether `git --version` (git looked up on PATH) starts and ends with exit code 0 within
// GIT_CHECK_LIMIT. Its output is discarded.
bool check_git_available();

}  // namespace tessavaron::skills
