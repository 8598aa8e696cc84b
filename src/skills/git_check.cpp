/*
 * Runs `git --version` within GIT_CHECK_LIMIT and answers only whether it exited with code 0.
 */
#include "skills/git_check.hpp"

#include "lib/process_launch.hpp"

namespace tessavaron::skills {

bool check_git_available() {
  const auto code = run_program_within("git", {"--version"}, GIT_CHECK_LIMIT);
  return code && *code == 0;
}

}  // namespace tessavaron::skills
