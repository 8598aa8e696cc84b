#pragma once

// Bounded waits: a test waits for what it expects to happen, never for a fixed time, and gives up
// after a limit that only a broken program reaches.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace tessavaron::testing {

// Whether `condition` holds within `limit`, asking again every millisecond.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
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
                          std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  return eventually([&] { return std::filesystem::exists(path); }, limit);
}

// Whether process `pid` has ended and been reaped (no zombie left) within `limit`.
inline bool is_reaped(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const std::filesystem::path entry = "/proc/" + std::to_string(pid);
  return eventually([&] { return !std::filesystem::exists(entry); }, limit);
}

}  // namespace tessavaron::testing
