// The console guard driven with a clock of the test's own: who takes each slide key, when the bar
// shows, and what is loaded after a page ends. Each row names the fault of the guard the shell
// had before, which the row fails against.
#include "server/console_guard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "server/slide_keys.hpp"
#include "server/state.hpp"

namespace tessavaron::server {
namespace {

using namespace std::chrono_literals;
using Clock = ConsoleGuard::Clock;
using A = GuardAction;

enum class Event {
  Key,
  Answer,
  Tick,
  Listening,
  Typing,
  Library,
  Unresponsive,
  Replaced,
  ConsoleEnded,
  SlidePagesEnded,
  AudienceEnded,
  Reload,
  NewPresentation
};

struct Step {
  std::chrono::milliseconds at;
  Event event;
  // For a key, its owner; for every event, the actions it asks for.
  std::optional<KeyOwner> owner;
  GuardActions actions;
};

struct Case {
  std::string name;
  std::vector<Step> steps;
};

constexpr auto PAGE = KeyOwner::Page;
constexpr auto PROGRAM = KeyOwner::Program;

// gtest finds the printer of a parameter by this name.
void PrintTo(const Case& row, std::ostream* out) {  // NOLINT(readability-identifier-naming)
  *out << row.name;
}

class Guard : public testing::TestWithParam<Case> {};

TEST_P(Guard, TakesEachKeyOnceAndActsAsTheRowSays) {
  ConsoleGuard guard;
  const Clock::time_point start = Clock::now();
  int index = 0;
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE("step " + std::to_string(index++));
    const auto now = start + step.at;
    GuardActions actions;
    std::optional<KeyOwner> owner;
    switch (step.event) {
      case Event::Key:
        owner = guard.key(now, actions);
        break;
      case Event::Answer:
        actions = guard.answered(guard.question());
        break;
      case Event::Tick:
        actions = guard.tick(now);
        break;
      case Event::Listening:
        actions = guard.console_report(true, false);
        break;
      case Event::Typing:
        actions = guard.console_report(true, true);
        break;
      case Event::Library:
        actions = guard.console_report(false, false);
        break;
      case Event::Unresponsive:
        actions = guard.responsive_changed(false, now);
        break;
      case Event::Replaced:
        guard.page_replaced();
        break;
      case Event::ConsoleEnded:
        actions = guard.page_ended(WatchedPage::Console, StageMode::DeckScripts);
        break;
      case Event::SlidePagesEnded:
        actions = guard.page_ended(WatchedPage::Console, StageMode::SlidePages);
        break;
      case Event::AudienceEnded:
        actions = guard.page_ended(WatchedPage::Audience, StageMode::DeckScripts);
        break;
      case Event::Reload:
        actions = guard.reload_chosen();
        break;
      case Event::NewPresentation:
        guard.presentation_started();
        break;
    }
    EXPECT_EQ(owner, step.owner);
    EXPECT_EQ(actions, step.actions);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Guard,
    testing::Values(
        // Was: the key the page had not confirmed in 600 ms was moved by the program as well,
        // and the page moved it again when it woke.
        Case{"KeyGivenToAStallingPageStaysThePages",
             {{0ms, Event::Listening, {}, {}},
              {10ms, Event::Key, PAGE, {A::Ask}},
              {700ms, Event::Tick, {}, {}},
              {800ms, Event::Key, PROGRAM, {}},
              {900ms, Event::Key, PROGRAM, {}},
              {1500ms, Event::Answer, {}, {A::TellConsoleSlide}},
              {1600ms, Event::Key, PAGE, {A::Ask}}}},
        // Keys pressed in a quick burst while the page is still answering are all the page's.
        Case{"BurstOfAnAnsweringPageIsThePages",
             {{0ms, Event::Listening, {}, {}},
              {0ms, Event::Key, PAGE, {A::Ask}},
              {50ms, Event::Key, PAGE, {}},
              {120ms, Event::Key, PAGE, {}},
              {200ms, Event::Answer, {}, {}},
              {250ms, Event::Key, PAGE, {A::Ask}}}},
        // Was: the bar showed 600 ms after a key the page had not yet confirmed.
        Case{"PageAnsweringWithinTwoSecondsShowsNoBar",
             {{0ms, Event::Listening, {}, {}},
              {0ms, Event::Key, PAGE, {A::Ask}},
              {700ms, Event::Tick, {}, {}},
              {1900ms, Event::Tick, {}, {}},
              {1950ms, Event::Answer, {}, {}},
              {2500ms, Event::Tick, {}, {A::Ask}}}},
        Case{"PageSilentForTwoSecondsShowsTheBarOnceUntilItAnswers",
             {{0ms, Event::Listening, {}, {}},
              {500ms, Event::Tick, {}, {A::Ask}},
              {2400ms, Event::Tick, {}, {}},
              {2500ms, Event::Tick, {}, {A::ShowStalledBar}},
              {2600ms, Event::Tick, {}, {}},
              {4000ms, Event::Key, PROGRAM, {}},
              {9000ms, Event::Answer, {}, {A::HideBar, A::TellConsoleSlide}},
              {9100ms, Event::Tick, {}, {A::Ask}},
              {9200ms, Event::Tick, {}, {}}}},
        // Was: every slide key was taken by the program while the page stalled, also the ones
        // typed into the notes.
        Case{"TypingIntoATextFieldIsNoSlideKeyStalledOrNot",
             {{0ms, Event::Typing, {}, {}},
              {0ms, Event::Key, PAGE, {A::Ask}},
              {10ms, Event::Answer, {}, {}},
              {500ms, Event::Tick, {}, {A::Ask}},
              {3000ms, Event::Tick, {}, {A::ShowStalledBar}},
              {3100ms, Event::Key, PAGE, {}},
              {3200ms, Event::Unresponsive, {}, {}},
              {3300ms, Event::Key, PAGE, {}},
              {3400ms, Event::Listening, {}, {}},
              {3500ms, Event::Key, PROGRAM, {}}}},
        // Was: keys right after the reload went to the new page, which then resumed on the slide
        // written into its address, undoing them.
        Case{"KeysAfterTheReloadAreTheProgramsUntilTheNewConsoleListens",
             {{0ms, Event::Listening, {}, {}},
              {500ms, Event::Tick, {}, {A::Ask}},
              {2500ms, Event::Tick, {}, {A::ShowStalledBar}},
              {2600ms, Event::Reload, {}, {A::HideBar, A::LoadConsoleWithoutScripts}},
              {2700ms, Event::Replaced, {}, {}},
              {2750ms, Event::Key, PROGRAM, {}},
              {2800ms, Event::Key, PROGRAM, {}},
              {3000ms, Event::Tick, {}, {A::Ask}},
              {3050ms, Event::Answer, {}, {}},
              {3100ms, Event::Key, PROGRAM, {}},
              {3500ms, Event::Listening, {}, {A::TellConsoleSlide}},
              {3600ms, Event::Key, PAGE, {A::Ask}}}},
        Case{"KeysAfterACrashReloadAreKeptAlike",
             {{0ms, Event::Listening, {}, {}},
              {100ms, Event::ConsoleEnded, {}, {A::LoadConsole}},
              {200ms, Event::Key, PROGRAM, {}},
              {300ms, Event::Listening, {}, {A::TellConsoleSlide}},
              {400ms, Event::Listening, {}, {}}}},
        // Was: two ends counted only within a minute, so a deck that took longer to fail was
        // reloaded with its scripts for ever.
        Case{"SecondEndOfTheConsoleWheneverItComesDropsTheDecksScripts",
             {{0ms, Event::Listening, {}, {}},
              {0ms, Event::ConsoleEnded, {}, {A::LoadConsole}},
              {1000ms, Event::Listening, {}, {A::TellConsoleSlide}},
              {600000ms, Event::ConsoleEnded, {}, {A::LoadConsoleWithoutScripts}},
              {601000ms, Event::Listening, {}, {A::TellConsoleSlide}},
              {1200000ms, Event::SlidePagesEnded, {}, {A::ShowLibrary}},
              {1200100ms, Event::Key, PAGE, {}}}},
        Case{"AnEndWithTheSlidePagesShowsTheLibrary",
             {{0ms, Event::Listening, {}, {}},
              {500ms, Event::Tick, {}, {A::Ask}},
              {2500ms, Event::Tick, {}, {A::ShowStalledBar}},
              {2600ms, Event::Reload, {}, {A::HideBar, A::LoadConsoleWithoutScripts}},
              {2700ms, Event::Listening, {}, {A::TellConsoleSlide}},
              {5000ms, Event::SlidePagesEnded, {}, {A::ShowLibrary}},
              {5100ms, Event::Key, PAGE, {}}}},
        Case{"AudienceWindowStopsReloadingAfterItsSecondEnd",
             {{0ms, Event::AudienceEnded, {}, {A::LoadAudience}},
              {600000ms, Event::AudienceEnded, {}, {A::EmptyAudience}},
              {600001ms, Event::AudienceEnded, {}, {A::EmptyAudience}}}},
        Case{"ANewPresentationCountsItsEndsAnew",
             {{0ms, Event::ConsoleEnded, {}, {A::LoadConsole}},
              {10ms, Event::AudienceEnded, {}, {A::LoadAudience}},
              {20ms, Event::NewPresentation, {}, {}},
              {30ms, Event::ConsoleEnded, {}, {A::LoadConsole}},
              {40ms, Event::AudienceEnded, {}, {A::LoadAudience}}}},
        // The library (or any page that does not listen to slide keys) keeps its keys.
        Case{"PageThatListensToNoSlideKeysKeepsThem",
             {{0ms, Event::Key, PAGE, {}},
              {10ms, Event::Listening, {}, {}},
              {20ms, Event::Library, {}, {}},
              {500ms, Event::Tick, {}, {A::Ask}},
              {3000ms, Event::Tick, {}, {}},
              {3100ms, Event::Key, PAGE, {}},
              {3200ms, Event::Listening, {}, {}},
              {3300ms, Event::Replaced, {}, {}},
              {3400ms, Event::Key, PAGE, {}}}},
        Case{"UnresponsiveProcessGivesTheKeysToTheProgram",
             {{0ms, Event::Listening, {}, {}},
              {100ms, Event::Unresponsive, {}, {A::Ask}},
              {150ms, Event::Key, PROGRAM, {}},
              {2100ms, Event::Tick, {}, {A::ShowStalledBar}},
              {2200ms, Event::Answer, {}, {A::HideBar, A::TellConsoleSlide}}}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The program moves the session as the console's own keys would: a step out of the deck sends
// nothing, first and last always send.
// The program moves the session as the console's own keys would: a step out of the deck sends
// nothing, first and last always send.
TEST(SlideKeys, SlideStepsStayInsideTheDeck) {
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

TEST(SlideKeys, TheTableGivesEachSlideKeyItsStep) {
  const std::vector<std::pair<std::string, std::optional<SlideStep>>> rows = {
      {"Right", SlideStep::Next},
      {"Down", SlideStep::Next},
      {"Page_Down", SlideStep::Next},
      {"space", SlideStep::Next},
      {"Left", SlideStep::Previous},
      {"Up", SlideStep::Previous},
      {"Page_Up", SlideStep::Previous},
      {"Home", SlideStep::First},
      {"End", SlideStep::Last},
      {"Return", std::nullopt},
      {"x", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [name, step] : rows) {
    EXPECT_EQ(slide_step_of_keyval_name(name), step) << name;
  }
}

TEST(SlideKeys, StepsTakeTheSessionsOwnSlideAndStayInTheDeck) {
  const auto state = ServerState::create();
  state->with_session([](SessionState& session) {
    session.slide_count = 3;
    session.current_slide = 0;
  });
  struct Row {
    SlideStep step;
    std::optional<std::size_t> to;
  };
  // Each step starts where the one before it left the session.
  const std::vector<Row> rows = {{SlideStep::Previous, std::nullopt},
                                 {SlideStep::Next, 1},
                                 {SlideStep::Next, 2},
                                 {SlideStep::Next, std::nullopt},
                                 {SlideStep::First, 0},
                                 {SlideStep::Last, 2},
                                 {SlideStep::Previous, 1}};
  for (const Row& row : rows) {
    EXPECT_EQ(step_slide(*state, row.step), row.to);
  }
  EXPECT_EQ(state->with_session([](const SessionState& session) { return session.current_slide; }),
            1U);
}

}  // namespace
}  // namespace tessavaron::server
