#pragma once

// Keeps the presenter in charge when a page stops answering or its web process ends. A deck runs
// in the main window's web process (the stage frame), so a deck that loops for ever stops the
// console's scripts and with them its keys; a web process that crashes leaves a dead window.
//
// - Responsiveness: the console's page is asked a trivial question (a script in the relay's
//   world) twice a second and after every slide key. A key the page has not confirmed within
//   KEY_ANSWER_WAIT, a question left unanswered for IDLE_ANSWER_WAIT, or WebKit's own
//   "is-web-process-responsive" turning false mark the page as not answering. From then on the
//   slide keys never reach the page: the program moves the session itself (as `navigate_slide`
//   does), the keys the page had not confirmed included, and a bar over the console says so and
//   offers to reload the console on the same deck and slide with the stage showing the slide
//   pages, which run no deck script. A page that answers again is told the session's slide.
// - Ends of a web process: the main window reloads its console (on the running presentation's
//   deck and slide), the audience window its "/audience" page; a page whose process ends twice
//   within CRASH_WINDOW is not reloaded again (the main window shows the library and says why).
//
// Thread use: main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/state.hpp"

namespace tessavaron::shell {

class Windows;
class EventHub;

inline constexpr std::chrono::milliseconds PING_PERIOD{500};
inline constexpr std::chrono::milliseconds KEY_ANSWER_WAIT{600};
inline constexpr std::chrono::milliseconds IDLE_ANSWER_WAIT{2000};
inline constexpr std::chrono::seconds CRASH_WINDOW{60};

// The event a page that answers again is sent, with {"slide": N}: the slide the program moved
// the session to while the page did not answer.
inline constexpr std::string_view SLIDE_EVENT = "presentation://slide";

// The presenter's slide keys (the README's table): next, previous, first, last.
enum class SlideStep { Next, Previous, First, Last };
std::optional<SlideStep> slide_step_of_key(unsigned keyval);
// The slide a step leads to from `current` in a deck of `count` slides, as the console's own
// keys go: none when the step leads out of the deck (next on the last slide, previous on the
// first, any step in a deck without slides); first and last always lead somewhere.
std::optional<std::size_t> slide_after(SlideStep step, std::size_t current, std::size_t count);

// Where a console page is loaded anew: the deck, its slide, the server's port, and whether the
// stage runs the deck's scripts.
struct ConsolePlace {
  std::string file;
  std::size_t slide = 0;
  std::uint16_t port = 0;
  bool deck_scripts = true;
};
// The console's address for the place, under `origin` (the app's scheme).
std::string console_address(std::string_view origin, const ConsolePlace& place);
// False when the console at this address shows the slide pages in place of the deck.
bool console_runs_deck_scripts(std::string_view console_uri);

// Remembers when a window's web process last ended.
class EndRecord {
 public:
  // Records an end at `now`; true when the one before it lies within CRASH_WINDOW.
  bool ended_again(std::chrono::steady_clock::time_point now);

 private:
  std::optional<std::chrono::steady_clock::time_point> last_;
};

class Responsiveness {
 public:
  Responsiveness(Windows& windows, std::shared_ptr<server::ServerState> state, EventHub& events);
  ~Responsiveness();
  Responsiveness(const Responsiveness&) = delete;
  Responsiveness& operator=(const Responsiveness&) = delete;

  // Starts watching a window that has just been made (the main window, or an outside page).
  void watch(std::string_view label);

  // The steps below are the signal handlers' bodies.
  void on_answer(std::uint64_t ping);
  void on_tick();
  bool on_key(const GdkEventKey& event);
  void on_responsive_changed(bool responsive);
  void on_web_process_ended(std::string_view label, WebKitWebProcessTerminationReason reason);
  void on_reload_chosen();

  void on_main_view_gone();

 private:
  struct PendingKey {
    SlideStep step;
    std::uint64_t confirming_ping;  // the first question sent after the key reached the page
    std::chrono::steady_clock::time_point pressed;
  };

  WebKitWebView* main_view() const;
  void ask();
  void stopped_answering(std::string_view why);
  void answering_again();
  std::optional<std::size_t> move(SlideStep step);
  std::optional<ConsolePlace> running_place(bool deck_scripts) const;
  // The running presentation's audience page; empty when none runs.
  std::string audience_address() const;
  void show_bar(const std::string& text, bool with_reload);
  void hide_bar();

  Windows& windows_;
  std::shared_ptr<server::ServerState> state_;
  EventHub& events_;
  guint timer_ = 0;
  std::uint64_t sent_ = 0;      // the last question's number
  std::uint64_t answered_ = 0;  // the last answered question's number
  std::chrono::steady_clock::time_point sent_at_;
  std::deque<PendingKey> pending_;
  bool answering_ = true;
  // The slide the program moved the session to while the page did not answer.
  std::optional<std::size_t> moved_to_;
  GtkWidget* bar_ = nullptr;  // owned by the main window's overlay
  GtkWidget* bar_label_ = nullptr;
  GtkWidget* bar_reload_ = nullptr;
  std::map<std::string, EndRecord, std::less<>> ends_;
};

}  // namespace tessavaron::shell
