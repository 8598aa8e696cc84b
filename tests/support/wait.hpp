#pragma once

// Bounded waits: a test waits for what it expects to happen, never for a fixed time, and gives up
// after a limit that only a broken program reaches (an instrumented build on a loaded machine
// stays well within it).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace tessavaron::testing {

inline constexpr std::chrono::milliseconds WAIT_LIMIT = std::chrono::seconds(30);

// Whether `condition` holds within `limit`, asking again every millisecond.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = WAIT_LIMIT) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

// Whether `path` appears within `limit`.
inline bool wait_for_file(const std::filesystem::path& path,
                          std::chrono::milliseconds limit = WAIT_LIMIT) {
  return eventually([&] { return std::filesystem::exists(path); }, limit);
}

// Whether process `pid` has ended and been reaped (no zombie left) within `limit`.
inline bool is_reaped(pid_t pid, std::chrono::milliseconds limit = WAIT_LIMIT) {
  const std::filesystem::path entry = "/proc/" + std::to_string(pid);
  return eventually([&] { return !std::filesystem::exists(entry); }, limit);
}

}  // namespace tessavaron::testing
