#pragma once

// Starting an outside program: waiting for it within a time limit, leaving it to run on its own,
// or watching it for a moment and then leaving it. Each program is looked up on PATH and gets
// exactly the arguments given, each as one argument with no shell in between; its standard
// input, output and error are /dev/null, and it inherits no other descriptor. Every child is
// reaped, by the waiting call or by a thread of its own, so none lingers as a zombie.

#include <chrono>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace tessavaron {

// Runs the program and waits at most `limit` for it. Answers the exit status (128 + the signal
// number when a signal ended it), or the system's text when the program could not be started or
// waited for. A program still running at the limit is killed, reaped and answered as a failure
// ("timed out").
Result<int> run_program_within(const std::string& program,
                               const std::vector<std::string>& arguments,
                               std::chrono::milliseconds limit);

// Starts the program in a session of its own and returns at once; nobody waits for it. Fails only
// when the program cannot be started (the system's text).
Status start_program_detached(const std::string& program,
                              const std::vector<std::string>& arguments);

// Starts the program in a session of its own and watches it for `watch`: ending within that time
// with status 0 is success, and so is still running at its end (it is then left to run). An error
// when it cannot be started (the system's text), or ends within `watch` with a non-zero status
// ("exited with status N") or by a signal ("ended by signal N"); the text is the cause alone.
Status start_program_watched(const std::string& program, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds watch);

}  // namespace tessavaron
