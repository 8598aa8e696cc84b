#pragma once

// Starting an outside program: waiting for it within a time limit, or leaving it to run on its
// own.

#include <chrono>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace tessavaron::slides {

// Runs `program` (looked up on PATH) with exactly these arguments, each passed as one argument
// with no shell in between, its output discarded, and waits at most `limit` for it. Answers the
// exit status (128 + the signal number when a signal ended it), or the system's text when the
// program could not be started or waited for. A program still running at the limit is killed,
// reaped and answered as a failure ("timed out").
Result<int> run_program_within(const std::string& program,
                               const std::vector<std::string>& arguments,
                               std::chrono::milliseconds limit);

// Starts `program` the same way in a session of its own and returns at once; a thread of its own
// reaps it whenever it ends, so it never lingers as a zombie and nobody waits for it. Fails only
// when the program cannot be started (the system's text).
Status start_program_detached(const std::string& program,
                              const std::vector<std::string>& arguments);

}  // namespace tessavaron::slides
