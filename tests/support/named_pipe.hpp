#pragma once

// Named pipes for tests of file readers. A reader that opens a pipe blocking waits for a writer
// for good; `finish_bounded` runs such a call with a time limit and, when the limit passes,
// plays the missing other end until the call returns, so that a reader that wrongly waits fails
// its test instead of freezing the suite.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <utility>
#include <vector>

namespace tessavaron::testing {

// Creates a named pipe at `path` (its folder must exist).
void make_named_pipe(const std::filesystem::path& path);

// Opens and closes both ends of each pipe once, without waiting: a reader blocked in its open
// then sees the end of the stream at once, and a blocked writer gets its open (and a broken pipe
// when it writes).
void play_other_end(const std::vector<std::filesystem::path>& pipes);

inline constexpr std::chrono::milliseconds PIPE_CALL_LIMIT{3000};

// Runs `call` on a thread of its own; a call that is still running after PIPE_CALL_LIMIT fails
// the test (named `what`) and is then freed by playing the other end of `pipes` until it ends.
template <class Fn>
auto finish_bounded(const std::string& what, const std::vector<std::filesystem::path>& pipes,
                    Fn call) {
  auto future = std::async(std::launch::async, std::move(call));
  if (future.wait_for(PIPE_CALL_LIMIT) != std::future_status::ready) {
    ADD_FAILURE() << what << " waited on a named pipe";
    while (future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
      play_other_end(pipes);
    }
  }
  return future.get();
}

}  // namespace tessavaron::testing
