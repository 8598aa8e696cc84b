#pragma once

// A multi-producer, multi-consumer channel of texts with a fixed number of slots. Every message
// goes to every receiver that exists when it is sent, as one shared immutable message. Senders
// never wait: the channel keeps the newest `capacity` messages, and a receiver that fell further
// behind is told how many it lost.
//
// Each message carries its text and, built once when it is sent, the same text as one unmasked
// WebSocket text frame: server frames are not masked, so every viewer gets the same bytes and
// the hub writes them without encoding anything per viewer.
//
// Thread use: any thread may send, subscribe or receive. A receiver's waker runs on the sending
// thread, after the channel's lock is released (for `publish`, when the returned wake-up is
// done); for a large fan-out, shares of the wakers may run on the threads of `set_fanout`. It may
// write to a socket without waiting, or schedule work; it must not block.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessavaron::server {

using SharedText = std::shared_ptr<const std::string>;

// One broadcast as it travels: the text, and its WebSocket text frame (header and payload).
struct BroadcastMessage {
  explicit BroadcastMessage(std::string message);
  std::string text;
  std::string frame;
};
using SharedMessage = std::shared_ptr<const BroadcastMessage>;

// The header of an unmasked final WebSocket frame with the given opcode and payload length.
std::string websocket_frame_header(std::uint8_t opcode, std::size_t payload_size);
inline constexpr std::uint8_t WEBSOCKET_TEXT = 0x1;

class BroadcastReceiver;

// Hands a share of a large fan-out's wake-ups to another thread. Answers false when it cannot
// (the threads are gone); the share then runs on the sending thread.
using FanoutPost = std::function<bool(std::function<void()>)>;

// A wake-up writes to its viewer's socket at once, so one thread waking hundreds of viewers holds
// the last of them for the sum of all the writes before it. Past `MIN_WAKERS_PER_LANE` receivers
// per thread the wakers are split into lanes of about equal size: the sending thread runs one and
// the others go to other threads. Each viewer still takes its messages in the channel's order,
// whichever thread writes them. A hand-over costs a sleeping thread's wake-up, a few writes' time
// on an idle machine and more on a busy one, so fan-outs under two lanes stay on the sending
// thread. Splitting from 48 per lane lets a hundred viewers use two threads: one thread alone
// tops out near a thousand broadcasts a second to them, two near sixteen hundred.
inline constexpr std::size_t MIN_WAKERS_PER_LANE = 48;

// The receivers to wake for one published message. Waking happens once, when `wake` is called or
// the object goes, so a caller may publish under a lock of its own and let the wake-ups (which may
// write to sockets) run after releasing it.
class PendingWakeups {
 public:
  PendingWakeups() = default;
  PendingWakeups(PendingWakeups&& other) noexcept = default;
  PendingWakeups& operator=(PendingWakeups&& other) noexcept;
  PendingWakeups(const PendingWakeups&) = delete;
  PendingWakeups& operator=(const PendingWakeups&) = delete;
  ~PendingWakeups() { wake(); }

  void wake();
  // How many receivers the message went to; 0 means the send failed for want of a receiver.
  std::size_t receivers() const { return receivers_; }

 private:
  friend class BroadcastChannel;
  struct Fanout {
    FanoutPost post;
    std::size_t lanes = 1;
  };
  using Wakers = std::vector<std::shared_ptr<const std::function<void()>>>;
  Wakers wakers_;
  std::shared_ptr<const Fanout> fanout_;
  std::size_t receivers_ = 0;
};

class BroadcastChannel : public std::enable_shared_from_this<BroadcastChannel> {
 public:
  static std::shared_ptr<BroadcastChannel> create(std::size_t capacity);

  // Delivers to every current receiver and wakes them. Returns how many receivers there were; 0
  // means the send failed for want of a receiver (callers ignore that).
  std::size_t send(std::string text);
  // Delivers like `send`, leaving the wake-ups to the returned object. The message's place in
  // the order is fixed here.
  PendingWakeups publish(std::string text);

  std::shared_ptr<BroadcastReceiver> subscribe();
  std::size_t receiver_count() const;
  // Lets large fan-outs use up to `lanes` threads: the sending one and `lanes - 1` reached
  // through `post`. Without it every wake-up runs on the sending thread.
  void set_fanout(FanoutPost post, std::size_t lanes);
  std::size_t capacity() const { return capacity_; }

 private:
  friend class BroadcastReceiver;
  explicit BroadcastChannel(std::size_t capacity) : capacity_(capacity), ring_(capacity) {}

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::vector<SharedMessage> ring_;  // slot = sequence % capacity
  std::uint64_t next_sequence_ = 0;  // sequence number the next message gets
  std::vector<std::weak_ptr<BroadcastReceiver>> receivers_;
  std::shared_ptr<const PendingWakeups::Fanout> fanout_;  // guarded by mutex_
};

struct Lagged {
  std::uint64_t skipped;
};
struct Empty {};

using ReceiveResult = std::variant<SharedText, Lagged, Empty>;

class BroadcastReceiver {
 public:
  ~BroadcastReceiver();
  BroadcastReceiver(const BroadcastReceiver&) = delete;
  BroadcastReceiver& operator=(const BroadcastReceiver&) = delete;

  // The next message's text, or Lagged (the receiver then resumes at the oldest kept message),
  // or Empty.
  ReceiveResult try_receive();
  // Appends up to `limit` of the next messages, in order, under one hold of the channel's lock,
  // and answers how many; or answers Lagged (appending nothing) as `try_receive` would.
  std::variant<std::size_t, Lagged> receive_batch(std::vector<SharedMessage>& out,
                                                  std::size_t limit);
  // Called after each send that this receiver should see; replaces any earlier waker.
  void set_waker(std::function<void()> waker);

 private:
  friend class BroadcastChannel;
  BroadcastReceiver(std::shared_ptr<BroadcastChannel> channel, std::uint64_t next)
      : channel_(std::move(channel)), next_(next) {}

  std::shared_ptr<BroadcastChannel> channel_;
  std::uint64_t next_;                                  // guarded by the channel's mutex
  std::shared_ptr<const std::function<void()>> waker_;  // guarded by the channel's mutex
};

}  // namespace tessavaron::server
