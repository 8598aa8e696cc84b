#pragma once

// A multi-producer, multi-consumer channel of texts with a fixed number of slots. Every message
// goes to every receiver that exists when it is sent, as one shared immutable string. Senders never
// wait: the channel keeps the newest `capacity` messages, and a receiver that fell further behind
// is told how many it lost.
//
// Thread use: any thread may send, subscribe or receive. A receiver's waker runs on the sending
// thread, after the channel's lock is released; it should only schedule work (post to an
// executor, cancel a timer), never receive inline.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace tessavaron::server {

using SharedText = std::shared_ptr<const std::string>;

class BroadcastReceiver;

class BroadcastChannel : public std::enable_shared_from_this<BroadcastChannel> {
 public:
  static std::shared_ptr<BroadcastChannel> create(std::size_t capacity);

  // Delivers to every current receiver. Returns how many receivers there were; 0 means the send
  // failed for want of a receiver (callers ignore that).
  std::size_t send(std::string text);
  std::size_t send(SharedText text);

  std::shared_ptr<BroadcastReceiver> subscribe();
  std::size_t receiver_count() const;
  std::size_t capacity() const { return capacity_; }

 private:
  friend class BroadcastReceiver;
  explicit BroadcastChannel(std::size_t capacity) : capacity_(capacity), ring_(capacity) {}

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::vector<SharedText> ring_;     // slot = sequence % capacity
  std::uint64_t next_sequence_ = 0;  // sequence number the next message gets
  std::vector<std::weak_ptr<BroadcastReceiver>> receivers_;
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

  // The next message, or Lagged (the receiver then resumes at the oldest kept message), or Empty.
  ReceiveResult try_receive();
  // Called after each send that this receiver should see; replaces any earlier waker.
  void set_waker(std::function<void()> waker);

 private:
  friend class BroadcastChannel;
  BroadcastReceiver(std::shared_ptr<BroadcastChannel> channel, std::uint64_t next)
      : channel_(std::move(channel)), next_(next) {}

  std::shared_ptr<BroadcastChannel> channel_;
  std::uint64_t next_;           // guarded by the channel's mutex
  std::function<void()> waker_;  // guarded by the channel's mutex
};

}  // namespace tessavaron::server
