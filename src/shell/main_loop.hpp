#pragma once

// Where the GTK main loop and the Asio pool meet. GTK and WebKit are touched on the main thread
// only; blocking work runs on the runtime's pool. Nothing else in the shell crosses threads.

#include <functional>

namespace tessavaron {
class Runtime;
}

namespace tessavaron::shell {

// Runs `work` on the main thread, soon (at once when already there).
void post_to_main(std::function<void()> work);

// Runs `work` on the main thread and waits for it. Runs it in place when called on the main
// thread, so it never deadlocks there.
void run_on_main(const std::function<void()>& work);

bool on_main_thread();

// Runs `work` on the runtime's pool for blocking work.
void post_to_pool(Runtime& runtime, std::function<void()> work);

// Remembers the calling thread as the main thread; called once before the loop runs.
void adopt_current_thread_as_main();

}  // namespace tessavaron::shell
