#include "lib/runtime.hpp"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <exception>

#include "lib/task_failure.hpp"

namespace tessavaron {
namespace {
void run_until_stopped(boost::asio::io_context& io) {
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& error) {
      // Every coroutine catches its own failures where it is spawned; this only keeps a stray
      // one from ending the process.
      log_server_error(error.what());
    }
  }
}

unsigned pick(unsigned requested, unsigned fallback) {
  if (requested != 0) {
    return requested;
  }
  return std::max(2u, std::max(fallback, std::thread::hardware_concurrency()));
}
}  // namespace

std::shared_ptr<Runtime> Runtime::create(unsigned worker_threads, unsigned blocking_threads,
                                         unsigned waiting_threads) {
  // The last reference may be dropped by a task running on one of the runtime's own threads (an
  // async command's task releases its context after replying). Joining the pools from there would
  // join the calling thread itself, so the runtime is then torn down from a thread of its own.
  return std::shared_ptr<Runtime>(
      new Runtime(worker_threads, blocking_threads, waiting_threads), [](Runtime* runtime) {
        if (runtime->io_.get_executor().running_in_this_thread() ||
            runtime->viewers_.get_executor().running_in_this_thread() ||
            runtime->blocking_.get_executor().running_in_this_thread() ||
            runtime->waiting_.get_executor().running_in_this_thread()) {
          std::thread([runtime] { delete runtime; }).detach();
        } else {
          delete runtime;
        }
      });
}

Runtime::Runtime(unsigned worker_threads, unsigned blocking_threads, unsigned waiting_threads)
    : work_(boost::asio::make_work_guard(io_)),
      ordered_(boost::asio::make_strand(io_)),
      blocking_(pick(blocking_threads, 4)),
      waiting_(std::max(1u, waiting_threads)) {
  const unsigned count = pick(worker_threads, 2);
  workers_.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    workers_.emplace_back([this] { run_until_stopped(io_); });
  }
  viewers_work_.emplace(boost::asio::make_work_guard(viewers_));
  viewer_thread_ = std::thread([this] { run_until_stopped(viewers_); });
}

Runtime::~Runtime() {
  viewers_work_.reset();
  viewers_.stop();
  if (viewer_thread_.joinable()) {
    viewer_thread_.join();
  }
  work_.reset();
  io_.stop();
  for (auto& worker : workers_) {
    if (worker.joinable()) {
      worker.join();
    }
  }
  blocking_.stop();
  blocking_.join();
  waiting_.stop();
  waiting_.join();
}

void Runtime::post_blocking(std::function<void()> task) {
  boost::asio::post(blocking_, std::move(task));
}

void Runtime::post_waiting(std::function<void()> task) {
  boost::asio::post(waiting_, std::move(task));
}

void Runtime::post_ordered(std::function<void()> task) {
  boost::asio::post(ordered_, std::move(task));
}

}  // namespace tessavaron
