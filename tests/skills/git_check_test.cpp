/*
 * Tests the check_git_available command against the real git, an empty search path and a git
 * script written for the test, with PATH swapped for each test's length.
 */
#include "skills/git_check.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "lib/command_bridge.hpp"
#include "support/command_call.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::skills {
namespace {

// Sets PATH for its lifetime and writes the earlier value back on destruction, so the change ends
// with the test.
class SearchPath {
 public:
  explicit SearchPath(const std::string& value) {
    if (const char* old = std::getenv("PATH")) {
      previous_ = old;
    }
    ::setenv("PATH", value.c_str(), 1);
  }
  ~SearchPath() { ::setenv("PATH", previous_.c_str(), 1); }

 private:
  std::string previous_;
};

json::Json call_check() { return tessavaron::testing::resolved("check_git_available"); }

TEST(CheckGitAvailable, TrueWhenGitRunsAndEndsWell) { EXPECT_EQ(call_check(), true); }

TEST(CheckGitAvailable, FalseWithoutGitOnThePath) {
  testing::TempDir empty;
  SearchPath path(empty.path().string());
  EXPECT_EQ(call_check(), false);
}

TEST(CheckGitAvailable, FalseWhenGitEndsWithAnotherCode) {
  testing::TempDir bin;
  // The script fails only for --version, so a false answer shows the check runs git --version and
  // needs exit code 0.
  testing::write_file(bin.path() / "git", "#!/bin/sh\n[ \"$1\" = --version ] && exit 3\nexit 0\n");
  ::chmod((bin.path() / "git").c_str(), 0755);
  SearchPath path(bin.path().string());
  EXPECT_EQ(call_check(), false);
}

}  // namespace
}  // namespace tessavaron::skills
