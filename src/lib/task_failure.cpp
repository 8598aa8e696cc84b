/*
 * Reports to standard error why a task ended: its exception's message, a bare failure line for
 * other thrown values, and nothing when there is no exception.
 */
#include "lib/task_failure.hpp"

#include <cstdio>

namespace tessavaron {

void log_task_failure(std::string_view task, const std::exception_ptr& failure) {
  if (!failure) {
    return;
  }
  const int length = static_cast<int>(task.size());
  try {
    // Rethrowing is the only way to reach the stored exception's type.
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%.*s failed: %s\n", length, task.data(), error.what());
  } catch (...) {
    std::fprintf(stderr, "%.*s failed\n", length, task.data());
  }
}

void log_server_error(std::string_view error) noexcept {
  std::fprintf(stderr, "Server error: %.*s\n", static_cast<int>(error.size()), error.data());
}

}  // namespace tessavaron
