/*
 * Implements the channel: `publish` frames each text once outside the lock, stores it in the ring
 * slot its sequence number selects, and gathers the live receivers' wakers into a PendingWakeups
 * that runs them after the lock is released. Each receiver keeps its own next sequence and copies
 * shared messages out of the ring under the channel's mutex. When the ring has overwritten
 * messages a receiver still needed, it is told how many.
 */
#include "server/broadcast.hpp"

#include <algorithm>

namespace tessavaron::server {

// The length takes one of three forms: under 126 in the second byte, up to 65535 as 126 and two
// big-endian bytes, otherwise 127 and eight big-endian bytes. For example, a 300-byte text gives
// 0x81 0x7E 0x01 0x2C.
std::string websocket_frame_header(std::uint8_t opcode, std::size_t payload_size) {
  std::string header;
  header.push_back(static_cast<char>(0x80 | (opcode & 0x0f)));  // final frame, no extension bits
  if (payload_size < 126) {
    header.push_back(static_cast<char>(payload_size));
  } else if (payload_size <= 0xffff) {
    header.push_back(static_cast<char>(126));
    header.push_back(static_cast<char>((payload_size >> 8) & 0xff));
    header.push_back(static_cast<char>(payload_size & 0xff));
  } else {
    header.push_back(static_cast<char>(127));
    for (int shift = 56; shift >= 0; shift -= 8) {
      header.push_back(
          static_cast<char>((static_cast<std::uint64_t>(payload_size) >> shift) & 0xff));
    }
  }
  return header;
}

BroadcastMessage::BroadcastMessage(std::string message) : text(std::move(message)) {
  frame = websocket_frame_header(WEBSOCKET_TEXT, text.size());
  frame += text;
}

PendingWakeups& PendingWakeups::operator=(PendingWakeups&& other) noexcept {
  if (this != &other) {
    // Wake-ups this object still holds run before they are replaced, so an assignment never drops
    // a message's wake-ups.
    wake();
    wakers_ = std::move(other.wakers_);
    fanout_ = std::move(other.fanout_);
    receivers_ = other.receivers_;
  }
  return *this;
}

void PendingWakeups::wake() {
  // Moving the fields out first means a later call, such as the destructor after an explicit
  // `wake`, finds nothing and wakes no one twice.
  Wakers wakers = std::move(wakers_);
  wakers_.clear();
  const auto fanout = std::move(fanout_);
  // For example, 150 wakers and 4 lanes give min(4, 150 / 48 = 3) = 3 lanes of 50: this thread
  // wakes 0 to 49, and 50 to 99 and 100 to 149 are posted. Under 96 wakers there is at most one
  // lane, so every waker runs here.
  const std::size_t lanes =
      fanout ? std::min(fanout->lanes, wakers.size() / MIN_WAKERS_PER_LANE) : std::size_t{1};
  std::size_t own = wakers.size();
  if (lanes > 1) {
    // The sending thread keeps the first lane: its viewers are woken without a hand-over.
    const std::size_t per_lane = (wakers.size() + lanes - 1) / lanes;
    own = per_lane;
    for (std::size_t begin = per_lane; begin < wakers.size(); begin += per_lane) {
      const std::size_t end = std::min(begin + per_lane, wakers.size());
      auto share = std::make_shared<Wakers>(wakers.begin() + static_cast<std::ptrdiff_t>(begin),
                                            wakers.begin() + static_cast<std::ptrdiff_t>(end));
      const bool posted = fanout->post([share] {
        for (const auto& waker : *share) {
          (*waker)();
        }
      });
      // A refused share runs here, after the shares before it.
      if (!posted) {
        for (const auto& waker : *share) {
          (*waker)();
        }
      }
    }
  }
  for (std::size_t i = 0; i < own; ++i) {
    (*wakers[i])();
  }
}

std::shared_ptr<BroadcastChannel> BroadcastChannel::create(std::size_t capacity) {
  // A capacity of zero becomes one, so the slot's modulo never divides by zero.
  return std::shared_ptr<BroadcastChannel>(new BroadcastChannel(capacity == 0 ? 1 : capacity));
}

std::size_t BroadcastChannel::send(std::string text) {
  auto wakeups = publish(std::move(text));
  wakeups.wake();
  return wakeups.receivers();
}

PendingWakeups BroadcastChannel::publish(std::string text) {
  PendingWakeups wakeups;
  // Framed before the lock is taken: a large text costs its copy outside it.
  auto message = std::make_shared<const BroadcastMessage>(std::move(text));
  std::lock_guard lock(mutex_);
  // Destroyed receivers are dropped here; with none left, the message is not stored and
  // `receivers()` stays 0.
  std::erase_if(receivers_, [](const auto& weak) { return weak.expired(); });
  if (receivers_.empty()) {
    return wakeups;
  }
  ring_[next_sequence_ % capacity_] = std::move(message);
  ++next_sequence_;
  // This counts receivers without a waker too, though only those with one are woken.
  wakeups.receivers_ = receivers_.size();
  wakeups.fanout_ = fanout_;
  wakeups.wakers_.reserve(receivers_.size());
  for (const auto& weak : receivers_) {
    // A receiver can still expire after the erase, because its destruction does not take this
    // lock; it is skipped.
    if (auto receiver = weak.lock(); receiver && receiver->waker_) {
      wakeups.wakers_.push_back(receiver->waker_);
    }
  }
  return wakeups;
}

std::shared_ptr<BroadcastReceiver> BroadcastChannel::subscribe() {
  std::lock_guard lock(mutex_);
  auto receiver =
      std::shared_ptr<BroadcastReceiver>(new BroadcastReceiver(shared_from_this(), next_sequence_));
  receivers_.push_back(receiver);
  return receiver;
}

void BroadcastChannel::set_fanout(FanoutPost post, std::size_t lanes) {
  auto fanout = std::make_shared<PendingWakeups::Fanout>();
  fanout->post = std::move(post);
  // Wake-ups already published keep the fan-out they copied.
  fanout->lanes = std::max<std::size_t>(lanes, 1);
  std::lock_guard lock(mutex_);
  fanout_ = std::move(fanout);
}

std::size_t BroadcastChannel::receiver_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(receivers_.begin(), receivers_.end(),
                                                [](const auto& w) { return !w.expired(); }));
}

BroadcastReceiver::~BroadcastReceiver() = default;

ReceiveResult BroadcastReceiver::try_receive() {
  std::vector<SharedMessage> one;
  auto got = receive_batch(one, 1);
  if (const auto* lagged = std::get_if<Lagged>(&got)) {
    return *lagged;
  }
  if (one.empty()) {
    return Empty{};
  }
  const SharedMessage& message = one.front();
  // The text pointer shares ownership with the message, so holding the text keeps the whole
  // message alive.
  return SharedText(message, &message->text);
}

std::variant<std::size_t, Lagged> BroadcastReceiver::receive_batch(std::vector<SharedMessage>& out,
                                                                   std::size_t limit) {
  std::lock_guard lock(channel_->mutex_);
  const std::uint64_t newest = channel_->next_sequence_;
  // With capacity 4 and 10 sent, the oldest kept is 6; a receiver at 3 is told it skipped 3 and
  // reads from 6 on its next call.
  const std::uint64_t oldest_kept = newest > channel_->capacity_ ? newest - channel_->capacity_ : 0;
  if (next_ < oldest_kept) {
    const std::uint64_t skipped = oldest_kept - next_;
    next_ = oldest_kept;
    return Lagged{skipped};
  }
  std::size_t taken = 0;
  for (; next_ < newest && taken < limit; ++next_, ++taken) {
    out.push_back(channel_->ring_[next_ % channel_->capacity_]);
  }
  return taken;
}

void BroadcastReceiver::set_waker(std::function<void()> waker) {
  // An empty function is stored as null, so `publish` skips this receiver when it gathers wakers.
  auto shared = waker ? std::make_shared<const std::function<void()>>(std::move(waker)) : nullptr;
  std::lock_guard lock(channel_->mutex_);
  waker_ = std::move(shared);
}

}  // namespace tessavaron::server
