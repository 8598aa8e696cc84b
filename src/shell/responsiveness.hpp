#pragma once

// The desktop side of the console guard (server/console_guard.hpp): forwards the main window's
// slide keys, the answers of its page, WebKit's responsiveness and the ends of web processes to
// the guard, and carries out what the guard asks for: moving the session, the bar over the
// console, loading the console or the audience page anew.
//
// The console's page is asked a trivial question (a script in the relay's world, which the
// deck's scripts cannot answer for) while a presentation runs; the answer also says whether the
// page listens to slide keys and whether a text field of it has the focus.
//
// Thread use: main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/console_guard.hpp"
#include "server/state.hpp"

namespace tessavaron::shell {

class Windows;
class EventHub;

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

class Responsiveness {
 public:
  Responsiveness(Windows& windows, std::shared_ptr<server::ServerState> state, EventHub& events);
  ~Responsiveness();
  Responsiveness(const Responsiveness&) = delete;
  Responsiveness& operator=(const Responsiveness&) = delete;

  // Starts watching a window that has just been made (the main window, or an outside page).
  void watch(std::string_view label);

  // The steps below are the signal handlers' bodies.
  // The answer to question `number`: what the page says of itself (see `PAGE_QUESTION`).
  void on_answer(std::uint64_t number, int page_state);
  void on_tick();
  bool on_key(const GdkEventKey& event);
  void on_responsive_changed(bool responsive);
  void on_web_process_ended(std::string_view label, WebKitWebProcessTerminationReason reason);
  void on_reload_chosen();

  void on_main_view_gone();
  // The main window has a new page.
  void on_main_page_replaced();

 private:
  WebKitWebView* main_view() const;
  void ask();
  void act(const server::GuardActions& actions);
  // Notices a presentation that is not the one watched before (a new start).
  bool presenting();
  std::optional<ConsolePlace> running_place(bool deck_scripts) const;
  // The running presentation's audience page; empty when none runs.
  std::string audience_address() const;
  void show_bar(const std::string& text, bool with_reload);
  void hide_bar();

  Windows& windows_;
  std::shared_ptr<server::ServerState> state_;
  EventHub& events_;
  server::ConsoleGuard guard_;
  const void* presentation_ = nullptr;  // the watched presentation's parsed deck, as its identity
  guint timer_ = 0;
  bool ending_ = false;       // set while the actions after a web process's end are carried out
  GtkWidget* bar_ = nullptr;  // owned by the main window's overlay
  GtkWidget* bar_label_ = nullptr;
  GtkWidget* bar_reload_ = nullptr;
};

}  // namespace tessavaron::shell
