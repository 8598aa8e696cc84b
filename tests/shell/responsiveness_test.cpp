#include "shell/responsiveness.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tessavaron::shell {
namespace {

// The program moves the session as the console's own keys would: a step out of the deck sends
// nothing, first and last always send.
TEST(Responsiveness, SlideStepsStayInsideTheDeck) {
  using Case = std::tuple<SlideStep, std::size_t, std::size_t, std::optional<std::size_t>>;
  const std::vector<Case> cases = {
      {SlideStep::Next, 0, 5, 1},
      {SlideStep::Next, 4, 5, std::nullopt},
      {SlideStep::Next, 9, 5, std::nullopt},
      {SlideStep::Previous, 3, 5, 2},
      {SlideStep::Previous, 0, 5, std::nullopt},
      {SlideStep::Previous, 9, 5, std::nullopt},
      {SlideStep::First, 3, 5, 0},
      {SlideStep::First, 0, 5, 0},
      {SlideStep::Last, 4, 5, 4},
      {SlideStep::Last, 0, 1, 0},
      {SlideStep::Next, 0, 0, std::nullopt},
      {SlideStep::Last, 0, 0, std::nullopt},
  };
  for (const auto& [step, current, count, expected] : cases) {
    EXPECT_EQ(slide_after(step, current, count), expected)
        << static_cast<int>(step) << " from " << current << " of " << count;
  }
}

TEST(Responsiveness, TheKeysOfTheReadmeTableAreSlideKeys) {
  EXPECT_EQ(slide_step_of_key(GDK_KEY_Right), SlideStep::Next);
  EXPECT_EQ(slide_step_of_key(GDK_KEY_Down), SlideStep::Next);
  EXPECT_EQ(slide_step_of_key(GDK_KEY_Page_Down), SlideStep::Next);
  EXPECT_EQ(slide_step_of_key(GDK_KEY_space), SlideStep::Next);
  EXPECT_EQ(slide_step_of_key(GDK_KEY_Left), SlideStep::Previous);
  EXPECT_EQ(slide_step_of_key(GDK_KEY_Up), SlideStep::Previous);
  EXPECT_EQ(slide_step_of_key(GDK_KEY_Page_Up), SlideStep::Previous);
  EXPECT_EQ(slide_step_of_key(GDK_KEY_Home), SlideStep::First);
  EXPECT_EQ(slide_step_of_key(GDK_KEY_End), SlideStep::Last);
  EXPECT_EQ(slide_step_of_key(GDK_KEY_l), std::nullopt);
  EXPECT_EQ(slide_step_of_key(GDK_KEY_Escape), std::nullopt);
}

// Any path survives the trip through the console's address: the page reads it back whole.
TEST(Responsiveness, TheConsolesAddressCarriesAnyPath) {
  const ConsolePlace place{"/home/ana/My talks/a&b=c #1 100%/Über.html", 3, 9531, true};
  EXPECT_EQ(console_address("tessavaron://localhost", place),
            "tessavaron://localhost/present?file=%2Fhome%2Fana%2FMy%20talks%2Fa%26b%3Dc%20%231%20"
            "100%25%2F%C3%9Cber.html&slide=3&port=9531");
  ConsolePlace pages = place;
  pages.deck_scripts = false;
  const std::string address = console_address("tessavaron://localhost", pages);
  EXPECT_TRUE(address.ends_with("&slide=3&port=9531&stage=pages")) << address;
  EXPECT_FALSE(console_runs_deck_scripts(address));
  EXPECT_TRUE(console_runs_deck_scripts(console_address("tessavaron://localhost", place)));
  // Only the parameter itself counts, not a deck whose name says so.
  EXPECT_TRUE(console_runs_deck_scripts(
      console_address("tessavaron://localhost", ConsolePlace{"/d/stage=pages", 0, 9531, true})));
  EXPECT_TRUE(console_runs_deck_scripts("tessavaron://localhost/present?file=a#stage=pages"));
}

TEST(Responsiveness, AWebProcessEndsAgainOnlyWithinAMinute) {
  using std::chrono::seconds;
  EndRecord record;
  const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  EXPECT_FALSE(record.ended_again(start));
  EXPECT_FALSE(record.ended_again(start + seconds(61)));
  EXPECT_TRUE(record.ended_again(start + seconds(100)));
  EXPECT_TRUE(record.ended_again(start + seconds(159)));
  EXPECT_FALSE(record.ended_again(start + seconds(230)));
}

}  // namespace
}  // namespace tessavaron::shell
