/*
 * Tests a broadcast channel, where send hands one shared string to every subscribed receiver and
 * returns how many there were. Each receiver is polled with try_receive, which yields SharedText,
 * Lagged with a skipped count, or Empty. A receiver may set a waker that runs on every send; with
 * set_fanout, large wake-up rounds are split into lanes posted to other threads. ServerState owns
 * such a channel and exposes the same one through its session's tx.
 */
#include "server/broadcast.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "server/state.hpp"

namespace tessavaron::server {
namespace {

std::string take_text(BroadcastReceiver& receiver) {
  auto got = receiver.try_receive();
  if (auto* text = std::get_if<SharedText>(&got)) {
    return **text;
  }
  return "<none>";
}

TEST(BroadcastChannel, ASendWithoutReceiversFailsAndChangesNothing) {
  auto state = ServerState::create();
  // With no receivers, send returns 0, and the message is not kept for later subscribers.
  EXPECT_EQ(state->channel()->send("{\"type\":\"reload\"}"), 0u);
  auto receiver = state->channel()->subscribe();
  // The message sent before subscribing is not delivered later.
  EXPECT_TRUE(std::holds_alternative<Empty>(receiver->try_receive()));
  EXPECT_EQ(state->channel()->send("after"), 1u);
  EXPECT_EQ(take_text(*receiver), "after");
}

TEST(BroadcastChannel, EveryReceiverGetsEveryMessageInOrderAsOneSharedString) {
  auto channel = BroadcastChannel::create(BROADCAST_CAPACITY);
  auto first = channel->subscribe();
  auto second = channel->subscribe();
  for (int i = 0; i < 10; ++i) {
    channel->send(std::to_string(i));
  }
  SharedText from_first, from_second;
  for (int i = 0; i < 10; ++i) {
    auto a = first->try_receive();
    auto b = second->try_receive();
    from_first = std::get<SharedText>(a);
    from_second = std::get<SharedText>(b);
    EXPECT_EQ(*from_first, std::to_string(i));
  }
  // Comparing the pointers shows both receivers got the same string object, not copies.
  EXPECT_EQ(from_first.get(), from_second.get());
  EXPECT_TRUE(std::holds_alternative<Empty>(first->try_receive()));
}

TEST(BroadcastChannel, ALaggingReceiverIsToldHowManyItLostAndResumesAtTheOldestKept) {
  // Worked case: capacity 4 and ten sends keep only messages 6 to 9. The slow receiver first sees
  // Lagged with 6 skipped, then reads 6, 7, 8, 9.
  auto channel = BroadcastChannel::create(4);
  auto slow = channel->subscribe();
  for (int i = 0; i < 10; ++i) {
    channel->send(std::to_string(i));
  }
  auto got = slow->try_receive();
  ASSERT_TRUE(std::holds_alternative<Lagged>(got));
  EXPECT_EQ(std::get<Lagged>(got).skipped, 6u);
  for (int i = 6; i < 10; ++i) {
    EXPECT_EQ(take_text(*slow), std::to_string(i));
  }
  EXPECT_TRUE(std::holds_alternative<Empty>(slow->try_receive()));
}

TEST(BroadcastChannel, WakersRunAfterEachSendAndDroppedReceiversStopCounting) {
  auto channel = BroadcastChannel::create(8);
  auto receiver = channel->subscribe();
  std::atomic<int> wakes{0};
  receiver->set_waker([&] { ++wakes; });
  channel->send("a");
  channel->send("b");
  // Both wakes are counted as soon as send returns, so with no fan-out set the waker runs on the
  // sending thread.
  EXPECT_EQ(wakes, 2);
  // Dropping the last shared_ptr unsubscribes, so the count and later sends see no receiver.
  receiver.reset();
  EXPECT_EQ(channel->receiver_count(), 0u);
  EXPECT_EQ(channel->send("c"), 0u);
}

// A stand-in for the worker pool: runs posted shares on threads of its own, or refuses them.
class ShareThreads {
 public:
  // Each thread runs run() until the destructor stops it.
  explicit ShareThreads(int count) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this] { run(); });
    }
  }
  ~ShareThreads() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (auto& thread : threads_) {
      thread.join();
    }
  }
  FanoutPost post() {
    // Always accepts the share and returns true, unlike the refusing poster used in the cases
    // below.
    return [this](std::function<void()> share) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(share));
      ready_.notify_one();
      return true;
    };
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        // A thread exits only when stopping and the queue is empty, so shares already queued still
        // run before join.
        if (tasks_.empty()) {
          return;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // The task runs outside the lock, so other threads can take tasks meanwhile.
      task();
    }
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Wakes every receiver once per send and records on which thread.
struct WakeLog {
  std::mutex mutex;
  std::map<std::thread::id, int> by_thread;
  std::atomic<int> total{0};
  void note() {
    std::lock_guard lock(mutex);
    ++by_thread[std::this_thread::get_id()];
    ++total;
  }
};

TEST(BroadcastChannel, LargeFanOutsShareTheirWakeUpsWithOtherThreadsAndSmallOnesDoNot) {
  struct Case {
    int receivers;
    bool post_succeeds;
    std::size_t most_threads;  // the sender and the pool's threads that ran a share
  };
  // The rows fit 48 receivers per lane, capped at the lanes given. 95 / 48 is one lane, so the
  // sender does it all. 96 gives two lanes, and 1000 would give 20 but is capped at 4: the sender
  // plus three pool threads.
  const Case cases[] = {
      {10, true, 1},     // below two lanes: all on the sender
      {95, true, 1},     //
      {96, true, 2},     // two lanes of 48: a hundred viewers already share
      {1000, true, 4},   // capped at the lanes given
      {1000, false, 1},  // the pool is gone: everything on the sender
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.receivers);
    ShareThreads pool(3);
    auto channel = BroadcastChannel::create(8);
    if (row.post_succeeds) {
      channel->set_fanout(pool.post(), 4);
    } else {
      channel->set_fanout([](const std::function<void()>&) { return false; }, 4);
    }
    WakeLog log;
    std::vector<std::shared_ptr<BroadcastReceiver>> receivers;
    for (int i = 0; i < row.receivers; ++i) {
      receivers.push_back(channel->subscribe());
      receivers.back()->set_waker([&log] { log.note(); });
    }
    EXPECT_EQ(channel->send("a"), static_cast<std::size_t>(row.receivers));
    // Pool threads finish after send returns, so this spins until every waker has run.
    while (log.total < row.receivers) {
      std::this_thread::yield();
    }
    // The log is locked while it is read, because a pool thread may still be inside note().
    std::lock_guard lock(log.mutex);
    // A pool thread may run two shares, so only the bounds are certain.
    EXPECT_LE(log.by_thread.size(), row.most_threads);
    if (row.most_threads > 1) {
      EXPECT_GE(log.by_thread.size(), 2u);
    }
    // The sending thread keeps a lane of its own.
    EXPECT_GT(log.by_thread[std::this_thread::get_id()], 0);
    for (const auto& receiver : receivers) {
      EXPECT_EQ(take_text(*receiver), "a");
    }
  }
}

// Worked total: 4 senders times 20000 gives 80000 messages. Each must be either read or counted in
// a Lagged skip.
TEST(BroadcastChannel, ConcurrentSendersNeverLoseAMessageForAReceiverThatKeepsUp) {
  auto channel = BroadcastChannel::create(BROADCAST_CAPACITY);
  auto receiver = channel->subscribe();
  constexpr int SENDERS = 4, EACH = 20000;
  std::atomic<bool> done{false};
  std::uint64_t received = 0, lagged = 0;
  std::thread reader([&] {
    for (;;) {
      // Read the flag first: once it is set every send has finished, so Empty means drained.
      const bool finished = done.load();
      auto got = receiver->try_receive();
      if (std::holds_alternative<SharedText>(got)) {
        ++received;
      } else if (auto* lag = std::get_if<Lagged>(&got)) {
        lagged += lag->skipped;
      } else if (finished) {
        break;
      }
    }
  });
  std::vector<std::thread> senders;
  senders.reserve(SENDERS);
  for (int s = 0; s < SENDERS; ++s) {
    senders.emplace_back([&] {
      for (int i = 0; i < EACH; ++i) {
        channel->send("m");
      }
    });
  }
  for (auto& t : senders) {
    t.join();
  }
  done = true;
  reader.join();
  // Every message is either received or accounted for as lagged: none vanishes silently.
  EXPECT_EQ(received + lagged, static_cast<std::uint64_t>(SENDERS) * EACH);
}

TEST(ServerState, StartsEmptyAndKeepsOneChannelForEveryPresentation) {
  auto state = ServerState::create();
  // A new state has no file, no parsed deck, zero slides and no audience viewport.
  state->with_session([](SessionState& s) {
    EXPECT_FALSE(s.file_path.has_value());
    EXPECT_EQ(s.parsed, nullptr);
    EXPECT_EQ(s.current_slide, 0u);
    EXPECT_EQ(s.slide_count, 0u);
    EXPECT_FALSE(s.audience_viewport.has_value());
  });
  auto viewer = state->channel()->subscribe();
  state->with_session([](SessionState& s) { s.file_path = "/decks/one.html"; });
  // A receiver subscribed through channel() gets what the session's tx sends, even after file_path
  // changed, so both name the one channel.
  state->with_session([](SessionState& s) { s.tx->send("from the second deck"); });
  EXPECT_EQ(take_text(*viewer), "from the second deck");
}

}  // namespace
}  // namespace tessavaron::server
