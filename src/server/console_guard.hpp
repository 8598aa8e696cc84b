#pragma once

// Keeps the presenter in charge of the show when the console's page is slow, stopped or ended:
// who takes each slide key, when the console is told it stopped answering, and what is loaded
// after a page's web process ends. Events in, actions out; the desktop shell forwards its
// signals here and carries out what comes back, and a test drives it with a clock of its own.
//
// - A slide key has one owner, decided when it is pressed. The console's page takes it while it
//   answers (or while a text field of it has focus: then it is no slide key at all); the program
//   takes it while the page does not answer, or while a console loaded anew is not yet
//   listening, and moves the session itself. A key given to one is never also given to the
//   other. Steps are taken from the session's own slide, so keys of both owners add up.
// - The page does not answer when a question asked of it has been left unanswered for
//   KEY_ANSWER_WAIT, or WebKit finds its process unresponsive. The bar says so only once a
//   question has waited STALLED_BAR_WAIT: a page that answers within that shows nothing.
// - A console that comes back after the program moved the session (a stall's end), and every
//   console the program loaded anew, is told the session's slide.
// - Ends of the console's web process within one presentation: the first reloads the console as
//   it was, the second (whenever it comes) reloads it with the slide pages in place of the deck,
//   and an end in that mode shows the library with a notice. The audience window is loaded again
//   after its first end and left on its empty page after the second.
//
// Thread use: one thread (the shell's main thread).

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessavaron::server {

inline constexpr std::chrono::milliseconds ASK_PERIOD{500};
inline constexpr std::chrono::milliseconds KEY_ANSWER_WAIT{300};
inline constexpr std::chrono::milliseconds STALLED_BAR_WAIT{2000};

enum class KeyOwner { Page, Program };

enum class GuardAction {
  Ask,               // ask the console's page a question (numbered `ConsoleGuard::question()`)
  ShowStalledBar,    // the bar with its offer to reload without the deck's scripts
  HideBar,           //
  TellConsoleSlide,  // send the console the session's slide
  // Load the console on the session's deck and slide: with the deck's scripts, or with the
  // slide pages in their place (the program ends the page's process first where it still runs).
  LoadConsole,
  LoadConsoleWithoutScripts,
  ShowLibrary,  // load the library and say why in the bar
  LoadAudience,
  EmptyAudience,
};
using GuardActions = std::vector<GuardAction>;

enum class WatchedPage { Console, Audience };

// How the console's current page runs its stage.
enum class StageMode { DeckScripts, SlidePages };

class ConsoleGuard {
 public:
  using Clock = std::chrono::steady_clock;

  // A new presentation: the ends of its pages are counted anew, the console is expected.
  void presentation_started();

  // A slide key pressed while a presentation runs.
  KeyOwner key(Clock::time_point now, GuardActions& actions);
  GuardActions answered(std::uint64_t question);
  GuardActions tick(Clock::time_point now);
  GuardActions responsive_changed(bool responsive, Clock::time_point now);
  // What the console's page says of itself: whether its slide keys are listened to, and whether
  // a text field has the focus.
  GuardActions console_report(bool listening, bool typing);
  // The console's window has a new page (which listens to nothing until it says so).
  void page_replaced();
  GuardActions page_ended(WatchedPage page, StageMode console_mode);
  GuardActions reload_chosen();

  std::uint64_t question() const { return asked_; }
  bool stalled() const { return stalled_; }

 private:
  enum class Page { Other, Loading, Console };

  void ask(Clock::time_point now, GuardActions& actions);
  void load(GuardAction how, GuardActions& actions);

  Page page_ = Page::Other;
  bool typing_ = false;
  std::uint64_t asked_ = 0;
  std::uint64_t answered_ = 0;
  Clock::time_point asked_at_{};
  bool stalled_ = false;
  bool bar_shown_ = false;
  // The program moved the session while the console did not take keys.
  bool moved_without_console_ = false;
  int console_ends_ = 0;
  int audience_ends_ = 0;
};

}  // namespace tessavaron::server
