#pragma once

// The asynchronous runtime: an io_context run by a pool of worker threads (the server task, its
// connections and WebSocket sessions), a separate pool for blocking work (command bodies that
// wait on locks, dialogs or programs; the server's file work), one thread that runs the commands
// of the per-user data folder in turn, and a thread of its own for each command that waits on the
// network or on another program. Owned by start-up and shared by reference; it stops its threads
// when the last reference goes.

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tessavaron {

class Runtime {
 public:
  // worker_threads == 0 picks one per processor (at least two).
  static std::shared_ptr<Runtime> create(unsigned worker_threads = 0,
                                         unsigned blocking_threads = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& io() { return io_; }
  // The WebSocket viewers' sockets, run by one thread of their own: a viewer's message, the
  // broadcast it causes and the writes to every idle viewer then happen on one thread, without
  // handing work from thread to thread (each hand-over is a wake-up that costs more than the
  // write itself).
  boost::asio::io_context& viewers() { return viewers_; }
  boost::asio::thread_pool& blocking() { return blocking_; }

  void post_blocking(std::function<void()> task);
  // Runs a task that may wait a minute on a slow server or on another program, on a thread of
  // its own: however many are under way, none of them, nor the session's commands, nor the
  // server's file work, queues behind another.
  void post_waiting(std::function<void()> task);
  // Runs tasks one at a time in the order they were posted, on a thread that runs nothing else:
  // the commands that read and rewrite the files of the per-user data folder, which must neither
  // overlap nor hold the window.
  void post_serial(std::function<void()> task);
  // Runs tasks one at a time in the order they were posted, on the worker pool (never behind
  // blocking work). The presenter's broadcasts go through it so that they reach viewers in the
  // order the page sent them.
  void post_ordered(std::function<void()> task);

 private:
  Runtime(unsigned worker_threads, unsigned blocking_threads);
  // Whether the calling thread is one of the runtime's own, which must not join itself.
  bool runs_this_thread();

  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  boost::asio::strand<boost::asio::io_context::executor_type> ordered_;
  std::vector<std::thread> workers_;
  boost::asio::io_context viewers_{1};
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>
      viewers_work_;
  std::thread viewer_thread_;
  boost::asio::thread_pool blocking_;
  // One thread, so its tasks run in the order they were posted.
  boost::asio::thread_pool serial_{1};

  struct WaitThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::mutex waits_mutex_;
  std::vector<WaitThread> waits_;
};

}  // namespace tessavaron
