#pragma once

// The GUI-free steps of start-up: building a value on a thread of its own with a large stack (the
// application configuration is built this way), and the fatal exit.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace tessavaron::startup {

inline constexpr std::size_t CONFIG_THREAD_STACK_BYTES = 8ULL * 1024 * 1024;
// Linux limits thread names to 15 bytes.
inline constexpr std::string_view CONFIG_THREAD_NAME = "gen-app-context";

// Runs `work` on a new thread with the given stack size and name and waits for it to end. Fails
// with "unable to create thread with 8MiB stack: <cause>" when the thread cannot be made.
Status run_on_thread_with_stack(std::string_view name, std::size_t stack_bytes,
                                const std::function<void()>& work);

// Writes the message and a line feed to the error stream and ends the process with code 101.
[[noreturn]] void exit_fatally(std::string_view message);

}  // namespace tessavaron::startup
