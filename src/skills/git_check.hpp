#pragma once

namespace tessavaron::skills {

// Whether `git --version` (git looked up on PATH) starts and ends with exit code 0. Waits for it
// to end; its output is discarded.
bool check_git_available();

}  // namespace tessavaron::skills
