#pragma once

// The records the presentation session shares: the one process-wide ServerState with its
// SessionState.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck/deck.hpp"
#include "lib/app_handle.hpp"
#include "server/async_lock.hpp"
#include "server/broadcast.hpp"

namespace tessavaron::server {

inline constexpr std::size_t BROADCAST_CAPACITY = 256;

// A running server task, stopped by aborting it: its accept loop ends and its listener closes;
// connections it already accepted keep running on their own.
class ServerTask {
 public:
  virtual ~ServerTask() = default;
  virtual void abort() = 0;
  // The port it listens on.
  virtual std::uint16_t port() const = 0;
};

struct SessionState {
  std::shared_ptr<AppHandle> app_handle;
  std::optional<std::string> file_path;
  // Shared immutable snapshots: handlers copy the pointer under the lock and read after release.
  std::shared_ptr<const deck::ParsedPresentation> parsed;
  std::shared_ptr<const std::string> html;
  std::shared_ptr<BroadcastChannel> tx;
  std::size_t current_slide = 0;
  std::size_t slide_count = 0;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> audience_viewport;
};

// Both locks are plain mutexes held only to copy or swap values: no holder waits on a socket, a
// file, a bind or the other lock, so a waiting task is blocked for a few instructions at most,
// which is what an asynchronous lock would buy here at far greater cost. Broadcasting while
// `session` is held is allowed: a send never waits.
class ServerState {
 public:
  // ServerState::new: the broadcast channel (its first receiver is not kept, so sends fail until a
  // viewer subscribes), no server task and an empty session.
  static std::shared_ptr<ServerState> create();

  // Runs `fn` with the session locked and returns its result.
  template <class Fn>
  auto with_session(Fn&& fn) {
    std::lock_guard lock(session_mutex_);
    return fn(session_);
  }
  template <class Fn>
  auto with_server_task(Fn&& fn) {
    std::lock_guard lock(server_task_mutex_);
    return fn(server_task_);
  }

  // The port of the server that runs now, 0 when none does. It is the stored task's own, so it
  // comes and goes with that task: a server that another start aborted, or a stop, never leaves
  // its port behind for a window to be sent to.
  std::uint16_t running_port() {
    return with_server_task(
        [](const std::unique_ptr<ServerTask>& task) { return task ? task->port() : 0; });
  }

  // The channel is made once and never replaced, so it may be read without the lock.
  const std::shared_ptr<BroadcastChannel>& channel() const { return channel_; }

  // Held across one image upload's file steps. It belongs to the process, not to a server: a
  // connection accepted before a restart serves uploads beside the new server's, and two uploads
  // must never write the same temporary file at once.
  AsyncLock& upload_lock() { return upload_lock_; }

  // Takes the one notice that the program cannot tell who owns the connections it serves: true
  // for the first caller, false for every later one, so that the program says it once, not once a
  // server.
  bool take_owner_check_notice() { return !owner_check_noticed_.exchange(true); }

 private:
  ServerState();

  std::shared_ptr<BroadcastChannel> channel_;
  std::mutex server_task_mutex_;
  std::unique_ptr<ServerTask> server_task_;
  std::mutex session_mutex_;
  SessionState session_;
  AsyncLock upload_lock_;
  std::atomic<bool> owner_check_noticed_{false};
};

}  // namespace tessavaron::server
