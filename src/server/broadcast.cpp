#include "server/broadcast.hpp"

#include <algorithm>

namespace tessavaron::server {

std::shared_ptr<BroadcastChannel> BroadcastChannel::create(std::size_t capacity) {
  return std::shared_ptr<BroadcastChannel>(new BroadcastChannel(capacity == 0 ? 1 : capacity));
}

std::size_t BroadcastChannel::send(std::string text) {
  return send(std::make_shared<const std::string>(std::move(text)));
}

std::size_t BroadcastChannel::send(SharedText text) {
  std::vector<std::function<void()>> wakers;
  std::size_t delivered = 0;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(receivers_, [](const auto& weak) { return weak.expired(); });
    if (receivers_.empty()) return 0;
    ring_[next_sequence_ % capacity_] = std::move(text);
    ++next_sequence_;
    delivered = receivers_.size();
    wakers.reserve(receivers_.size());
    for (const auto& weak : receivers_) {
      if (auto receiver = weak.lock(); receiver && receiver->waker_)
        wakers.push_back(receiver->waker_);
    }
  }
  for (auto& wake : wakers) wake();
  return delivered;
}

std::shared_ptr<BroadcastReceiver> BroadcastChannel::subscribe() {
  std::lock_guard lock(mutex_);
  auto receiver =
      std::shared_ptr<BroadcastReceiver>(new BroadcastReceiver(shared_from_this(), next_sequence_));
  receivers_.push_back(receiver);
  return receiver;
}

std::size_t BroadcastChannel::receiver_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(receivers_.begin(), receivers_.end(),
                                                [](const auto& w) { return !w.expired(); }));
}

BroadcastReceiver::~BroadcastReceiver() = default;

ReceiveResult BroadcastReceiver::try_receive() {
  std::lock_guard lock(channel_->mutex_);
  const std::uint64_t newest = channel_->next_sequence_;
  if (next_ == newest) return Empty{};
  const std::uint64_t oldest_kept = newest > channel_->capacity_ ? newest - channel_->capacity_ : 0;
  if (next_ < oldest_kept) {
    const std::uint64_t skipped = oldest_kept - next_;
    next_ = oldest_kept;
    return Lagged{skipped};
  }
  SharedText message = channel_->ring_[next_ % channel_->capacity_];
  ++next_;
  return message;
}

void BroadcastReceiver::set_waker(std::function<void()> waker) {
  std::lock_guard lock(channel_->mutex_);
  waker_ = std::move(waker);
}

}  // namespace tessavaron::server
