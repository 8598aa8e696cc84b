#include "shell/main_loop.hpp"

#include <glib.h>

#include <future>
#include <memory>

#include "lib/runtime.hpp"
#include "shell/callback_guard.hpp"

namespace tessavaron::shell {
namespace {

gboolean run_posted(gpointer data) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
  guarded("posted work", [&] { (*work)(); });
  return G_SOURCE_REMOVE;
}

}  // namespace

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

void adopt_current_thread_as_main() { g_main_context_acquire(g_main_context_default()); }

void post_to_main(std::function<void()> work) {
  // g_main_context_invoke runs at once when the caller owns the default context.
  g_main_context_invoke_full(g_main_context_default(), G_PRIORITY_DEFAULT, run_posted,
                             new std::function<void()>(std::move(work)), nullptr);
}

void run_on_main(const std::function<void()>& work) {
  if (on_main_thread()) {
    work();
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  post_to_main([&work, done] {
    // What the work throws goes back to the waiting thread, which would otherwise wait for good.
    try {
      work();
    } catch (...) {
      done->set_exception(std::current_exception());
      return;
    }
    done->set_value();
  });
  finished.get();
}

void post_to_pool(Runtime& runtime, std::function<void()> work) {
  runtime.post_blocking(std::move(work));
}

}  // namespace tessavaron::shell
