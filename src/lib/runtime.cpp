#include "lib/runtime.hpp"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <exception>
#include <system_error>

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

std::shared_ptr<Runtime> Runtime::create(unsigned worker_threads, unsigned blocking_threads) {
  // The last reference may be dropped by a task running on one of the runtime's own threads (an
  // async command's task releases its context after replying). Joining the pools from there would
  // join the calling thread itself, so the runtime is then torn down from a thread of its own.
  return std::shared_ptr<Runtime>(new Runtime(worker_threads, blocking_threads),
                                  [](Runtime* runtime) {
                                    if (runtime->runs_this_thread()) {
                                      std::thread([runtime] { delete runtime; }).detach();
                                    } else {
                                      delete runtime;
                                    }
                                  });
}

bool Runtime::runs_this_thread() {
  if (io_.get_executor().running_in_this_thread() ||
      viewers_.get_executor().running_in_this_thread() ||
      blocking_.get_executor().running_in_this_thread() ||
      serial_.get_executor().running_in_this_thread()) {
    return true;
  }
  std::lock_guard lock(waits_mutex_);
  return std::any_of(waits_.begin(), waits_.end(), [](const WaitThread& wait) {
    return wait.thread.get_id() == std::this_thread::get_id();
  });
}

Runtime::Runtime(unsigned worker_threads, unsigned blocking_threads)
    : work_(boost::asio::make_work_guard(io_)),
      ordered_(boost::asio::make_strand(io_)),
      blocking_(pick(blocking_threads, 4)) {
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
  serial_.join();
  std::lock_guard lock(waits_mutex_);
  for (auto& wait : waits_) {
    wait.thread.join();
  }
}

void Runtime::post_blocking(std::function<void()> task) {
  boost::asio::post(blocking_, std::move(task));
}

void Runtime::post_waiting(std::function<void()> task) {
  std::lock_guard lock(waits_mutex_);
  // The threads of waits that have ended are joined here, so that they never pile up.
  std::erase_if(waits_, [](WaitThread& wait) {
    if (!wait.finished->load()) {
      return false;
    }
    wait.thread.join();
    return true;
  });
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto shared_task = std::make_shared<std::function<void()>>(std::move(task));
  try {
    waits_.reserve(waits_.size() + 1);
    std::thread thread([shared_task, finished] {
      (*shared_task)();
      // The task's captures (the command's context among them) go before the thread counts as
      // ended, so that no reference they held outlives the thread's join.
      *shared_task = nullptr;
      finished->store(true);
    });
    waits_.push_back(WaitThread{std::move(thread), std::move(finished)});
  } catch (const std::system_error& error) {
    // No thread to be had: the wait still runs, on the pool for blocking work.
    log_server_error(error.what());
    boost::asio::post(blocking_, [shared_task] { (*shared_task)(); });
  }
}

void Runtime::post_serial(std::function<void()> task) {
  boost::asio::post(serial_, std::move(task));
}

void Runtime::post_ordered(std::function<void()> task) {
  boost::asio::post(ordered_, std::move(task));
}

}  // namespace tessavaron
