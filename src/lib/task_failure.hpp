#pragma once

// The completion of a task nobody awaits: a failure that ended it is written to the error stream
// instead of vanishing with the task.

#include <exception>
#include <string_view>

namespace tessavaron {

// Writes "<task> failed: <what>" to the error stream when `failure` holds an exception.
void log_task_failure(std::string_view task, const std::exception_ptr& failure);

// The program's one line for a fault of the presentation server: "Server error: " and the error.
void log_server_error(std::string_view error) noexcept;

}  // namespace tessavaron
