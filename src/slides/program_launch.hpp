#pragma once

// Starting an outside program and waiting for it to end.

#include <string>
#include <vector>

#include "lib/result.hpp"

namespace tessavaron::slides {

// Runs `program` (looked up on PATH) with exactly these arguments, each passed as one argument
// with no shell in between, its output discarded; waits without a time-out. Answers the exit
// status (128 + the signal number when a signal ended it), or the system's text when the
// program could not be started or waited for.
Result<int> run_program_and_wait(const std::string& program,
                                 const std::vector<std::string>& arguments);

}  // namespace tessavaron::slides
