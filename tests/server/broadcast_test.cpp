#include "server/broadcast.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server/state.hpp"

namespace tessavaron::server {
namespace {

std::string take_text(BroadcastReceiver& receiver) {
  auto got = receiver.try_receive();
  if (auto* text = std::get_if<SharedText>(&got)) return **text;
  return "<none>";
}

TEST(BroadcastChannel, ASendWithoutReceiversFailsAndChangesNothing) {
  auto state = ServerState::create();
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
  for (int i = 0; i < 10; ++i) channel->send(std::to_string(i));
  SharedText from_first, from_second;
  for (int i = 0; i < 10; ++i) {
    auto a = first->try_receive();
    auto b = second->try_receive();
    from_first = std::get<SharedText>(a);
    from_second = std::get<SharedText>(b);
    EXPECT_EQ(*from_first, std::to_string(i));
  }
  EXPECT_EQ(from_first.get(), from_second.get());
  EXPECT_TRUE(std::holds_alternative<Empty>(first->try_receive()));
}

TEST(BroadcastChannel, ALaggingReceiverIsToldHowManyItLostAndResumesAtTheOldestKept) {
  auto channel = BroadcastChannel::create(4);
  auto slow = channel->subscribe();
  for (int i = 0; i < 10; ++i) channel->send(std::to_string(i));
  auto got = slow->try_receive();
  ASSERT_TRUE(std::holds_alternative<Lagged>(got));
  EXPECT_EQ(std::get<Lagged>(got).skipped, 6u);
  for (int i = 6; i < 10; ++i) EXPECT_EQ(take_text(*slow), std::to_string(i));
  EXPECT_TRUE(std::holds_alternative<Empty>(slow->try_receive()));
}

TEST(BroadcastChannel, WakersRunAfterEachSendAndDroppedReceiversStopCounting) {
  auto channel = BroadcastChannel::create(8);
  auto receiver = channel->subscribe();
  std::atomic<int> wakes{0};
  receiver->set_waker([&] { ++wakes; });
  channel->send("a");
  channel->send("b");
  EXPECT_EQ(wakes, 2);
  receiver.reset();
  EXPECT_EQ(channel->receiver_count(), 0u);
  EXPECT_EQ(channel->send("c"), 0u);
}

TEST(BroadcastChannel, ConcurrentSendersNeverLoseAMessageForAReceiverThatKeepsUp) {
  auto channel = BroadcastChannel::create(BROADCAST_CAPACITY);
  auto receiver = channel->subscribe();
  constexpr int kSenders = 4, kEach = 20000;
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
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) channel->send("m");
    });
  }
  for (auto& t : senders) t.join();
  done = true;
  reader.join();
  // Every message is either received or accounted for as lagged: none vanishes silently.
  EXPECT_EQ(received + lagged, static_cast<std::uint64_t>(kSenders) * kEach);
}

TEST(ServerState, StartsEmptyAndKeepsOneChannelForEveryPresentation) {
  auto state = ServerState::create();
  state->with_session([](SessionState& s) {
    EXPECT_FALSE(s.file_path.has_value());
    EXPECT_EQ(s.parsed, nullptr);
    EXPECT_EQ(s.current_slide, 0u);
    EXPECT_EQ(s.slide_count, 0u);
    EXPECT_FALSE(s.audience_viewport.has_value());
  });
  auto viewer = state->channel()->subscribe();
  state->with_session([](SessionState& s) { s.file_path = "/decks/one.html"; });
  state->with_session([](SessionState& s) { s.tx->send("from the second deck"); });
  EXPECT_EQ(take_text(*viewer), "from the second deck");
  EXPECT_EQ(deck_format_name(DeckFormat::Native), "tessavaron");
  EXPECT_EQ(deck_format_name(DeckFormat::FrontendSlides), "frontend-slides");
  EXPECT_EQ(deck_format_name(DeckFormat::Unknown), "unknown");
}

}  // namespace
}  // namespace tessavaron::server
