/*
 * Feeds the console guard everything it watches for and carries out what it answers. A 100 ms
 * timer, the main window's slide keys, WebKit's responsiveness notices, the page's answers and
 * web-process ends each reach the guard. The guard's returned actions then go through `act`, which
 * asks the page, shows or hides the warning bar, tells the console its slide, or loads a page. The
 * handlers find this object through their user data, and the guard is told nothing unless
 * `presenting` holds, except for page answers and page replacement. `presenting` also lets the
 * guard see a new presentation start.
 */
#include "shell/responsiveness.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

#include "config/app_config.hpp"
#include "lib/json.hpp"
#include "server/audience_window.hpp"
#include "server/session_messages.hpp"
#include "server/slide_keys.hpp"
#include "shell/callback_guard.hpp"
#include "shell/components/events.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/ipc_router.hpp"
#include "shell/windows.hpp"

namespace tessavaron::shell {

namespace {

// Escapes every reserved character and non-ASCII byte, with no allowed set and UTF-8 off, so "/a
// b/d.md" becomes "%2Fa%20b%2Fd.md" and cannot break the query. A null result gives an empty
// string.
std::string escaped(std::string_view text) {
  std::unique_ptr<char, GFreeDeleter> out(
      g_uri_escape_string(std::string(text).c_str(), nullptr, FALSE));
  return out ? std::string(out.get()) : std::string();
}

// The query of an address, without its fragment.
std::string_view query_of(std::string_view uri) {
  const auto start = uri.find('?');
  if (start == std::string_view::npos) {
    return {};
  }
  auto query = uri.substr(start + 1);
  return query.substr(0, query.find('#'));
}

}  // namespace

std::string console_address(std::string_view origin, const ConsolePlace& place) {
  std::string address = std::string(origin) + "/present?file=" + escaped(place.file) +
                        "&slide=" + std::to_string(place.slide) +
                        "&port=" + std::to_string(place.port);
  if (!place.deck_scripts) {
    address += "&stage=pages";
  }
  return address;
}

// Compares whole '&'-separated pairs, so "stage=pagesx" or any other stage value still counts as
// running the deck's scripts, as does an address with no query.
bool console_runs_deck_scripts(std::string_view console_uri) {
  std::string_view query = query_of(console_uri);
  while (!query.empty()) {
    const auto end = query.find('&');
    if (query.substr(0, end) == "stage=pages") {
      return false;
    }
    // The last pair has no '&' after it, so the query is emptied and the loop ends.
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
  }
  return true;
}

namespace {

using Clock = std::chrono::steady_clock;
using server::GuardAction;

// The question the console's page is asked, in the relay's world (the deck's scripts cannot
// answer it): 1 when the page listens to slide keys (the console marks its root), plus 2 when a
// text field has the focus, as the console's own key handler tells typing from keys.
constexpr const char* PAGE_QUESTION =
    "(() => {"
    "  const root = document.documentElement;"
    "  const active = document.activeElement;"
    "  const typing = !!active && (active.tagName === 'INPUT' || active.tagName === 'TEXTAREA' ||"
    "    active.isContentEditable === true);"
    "  return (root && root.hasAttribute('data-slide-keys') ? 1 : 0) + (typing ? 2 : 0);"
    "})()";
// Bits of the page's answer: 3 means it listens to slide keys and a text field has the focus.
constexpr int LISTENING = 1;
constexpr int TYPING = 2;

// One per question, allocated when asked and deleted by the answer's callback. Its number lets the
// guard tell an answer to an older question from the latest one.
struct Question {
  Responsiveness* watch;
  std::uint64_t number;
};

// Taking ownership first frees the question on every path, including a failed evaluation. A
// missing or non-number result becomes page state 0 but is still passed on.
void on_question_answered(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Question> question(static_cast<Question*>(data));
  GErrorPtr error;
  auto value = GObjectPtr<JSCValue>::adopt(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, ErrorOut(error)));
  // An error is an answer too: the web process took the question, whatever its page does.
  const int page_state = value && jsc_value_is_number(value.get()) != FALSE
                             ? static_cast<int>(jsc_value_to_int32(value.get()))
                             : 0;
  guarded("evaluate-javascript", [&] { question->watch->on_answer(question->number, page_state); });
}

// Keeps the source alive; it ends only through `g_source_remove` in the destructor or when the
// main window goes.
gboolean on_tick(gpointer data) {
  guarded("responsiveness-tick", [data] { static_cast<Responsiveness*>(data)->on_tick(); });
  return G_SOURCE_CONTINUE;
}

// TRUE stops GTK from handing the key to the web view. A throw counts as not handled, so the page
// still gets the key.
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  return guarded("key-press-event", FALSE,
                 [&] { return static_cast<Responsiveness*>(data)->on_key(*event) ? TRUE : FALSE; });
}

void on_responsive_notify(GObject* view, GParamSpec*, gpointer data) {
  guarded("notify::is-web-process-responsive", [&] {
    static_cast<Responsiveness*>(data)->on_responsive_changed(
        webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(view)) != FALSE);
  });
}

// Per-connection data for a view's termination signal, carrying its window label. It is freed by
// `free_watched` when the handler is disconnected.
struct Watched {
  Responsiveness* watch;
  std::string label;
};

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  guarded("web-process-terminated", [&] {
    const auto* watched = static_cast<Watched*>(data);
    watched->watch->on_web_process_ended(watched->label, reason);
  });
}

void free_watched(gpointer data, GClosure*) { delete static_cast<Watched*>(data); }

// Only Accept and Close are acted on. Close just hides the bar and tells the guard nothing.
void on_bar_response(GtkInfoBar* bar, int response, gpointer data) {
  if (response == GTK_RESPONSE_ACCEPT) {
    guarded("response", [data] { static_cast<Responsiveness*>(data)->on_reload_chosen(); });
  } else if (response == GTK_RESPONSE_CLOSE) {
    gtk_widget_hide(GTK_WIDGET(bar));
  }
}

void on_main_destroy(GtkWidget*, gpointer data) {
  guarded("destroy", [data] { static_cast<Responsiveness*>(data)->on_main_view_gone(); });
}

// Reasons not listed here are reported as a crash.
const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "it used too much memory";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "the program ended it";
    case WEBKIT_WEB_PROCESS_CRASHED:
    default:
      return "it crashed";
  }
}

}  // namespace

Responsiveness::Responsiveness(Windows& windows, std::shared_ptr<server::ServerState> state,
                               EventHub& events)
    : windows_(windows), state_(std::move(state)), events_(events) {}

Responsiveness::~Responsiveness() {
  if (timer_ != 0) {
    g_source_remove(timer_);
  }
}

WebKitWebView* Responsiveness::main_view() const { return windows_.view(config::MAIN_WINDOW); }

// Every watched view gets the termination handler. Only the main window also gets key,
// responsiveness and destroy handlers, the bar and the timer. Nothing is connected when either the
// view or the window is not found.
void Responsiveness::watch(std::string_view label) {
  WebKitWebView* view = windows_.view(label);
  GtkWindow* window = windows_.gtk_window(label);
  if (view == nullptr || window == nullptr) {
    return;
  }
  g_signal_connect_data(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                        new Watched{this, std::string(label)}, free_watched, GConnectFlags{});
  if (label != config::MAIN_WINDOW) {
    return;
  }
  // Before the window hands the key to the focused web view, which would pass it to the page.
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_notify),
                   this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_main_destroy), this);
  // Without an overlay `bar_` stays null, and `show_bar` and `hide_bar` do nothing.
  if (GtkOverlay* overlay = windows_.overlay(label)) {
    bar_ = gtk_info_bar_new();
    gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), GTK_MESSAGE_WARNING);
    bar_label_ = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(bar_label_), TRUE);
    gtk_label_set_xalign(GTK_LABEL(bar_label_), 0.0F);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), bar_label_);
    bar_reload_ = gtk_info_bar_add_button(GTK_INFO_BAR(bar_), "_Reload without deck scripts",
                                          GTK_RESPONSE_ACCEPT);
    g_signal_connect(bar_, "response", G_CALLBACK(on_bar_response), this);
    gtk_widget_set_valign(bar_, GTK_ALIGN_START);
    // Showing all, then hiding the bar, leaves its label and buttons visible for the later
    // `gtk_widget_show(bar_)`, while the bar itself starts hidden.
    gtk_widget_show_all(bar_);
    gtk_widget_hide(bar_);
    gtk_overlay_add_overlay(overlay, bar_);
  }
  timer_ = g_timeout_add(100, tessavaron::shell::on_tick, this);
}

// The bar's widgets die with the window, so the pointers are dropped; later bar calls then do
// nothing and no tick runs.
void Responsiveness::on_main_view_gone() {
  if (timer_ != 0) {
    g_source_remove(timer_);
    timer_ = 0;
  }
  bar_ = bar_label_ = bar_reload_ = nullptr;
}

void Responsiveness::on_main_page_replaced() { guard_.page_replaced(); }

// A presentation runs when the server has a port and the session has a file and at least one
// slide. Its identity is the address of the parsed deck. After a spell with none running,
// `presentation_` is null, so even the same deck counts as a new start.
bool Responsiveness::presenting() {
  const bool serving = state_->running_port() != 0;
  const void* presentation = state_->with_session([serving](const server::SessionState& session) {
    const bool running = serving && session.file_path && session.slide_count > 0;
    return running ? static_cast<const void*>(session.parsed.get()) : nullptr;
  });
  if (presentation != nullptr && presentation != presentation_) {
    guard_.presentation_started();
  }
  presentation_ = presentation;
  return presentation != nullptr;
}

std::optional<ConsolePlace> Responsiveness::running_place(bool deck_scripts) const {
  // The running server's own port: the one a stopped or overtaken server had is never taken.
  const std::uint16_t port = state_->running_port();
  // `slide_count > 0` is checked first, so `slide_count - 1` cannot wrap. Example: slide 12 of a
  // 10-slide deck is clamped to 9.
  return state_->with_session([deck_scripts, port](const server::SessionState& session) {
    std::optional<ConsolePlace> place;
    if (session.file_path && session.slide_count > 0 && port != 0) {
      place =
          ConsolePlace{*session.file_path, std::min(session.current_slide, session.slide_count - 1),
                       port, deck_scripts};
    }
    return place;
  });
}

std::string Responsiveness::audience_address() const {
  const std::uint16_t port = state_->running_port();
  return state_->with_session([port](const server::SessionState& session) {
    return session.file_path && port != 0 ? server::audience_url(port) : std::string();
  });
}

// The question carries the guard's current question number at sending time. With no main view
// nothing is asked.
void Responsiveness::ask() {
  WebKitWebView* view = main_view();
  if (view == nullptr) {
    return;
  }
  webkit_web_view_evaluate_javascript(view, PAGE_QUESTION, -1, RELAY_WORLD, nullptr, nullptr,
                                      on_question_answered, new Question{this, guard_.question()});
}

// Every answer is given to the guard, but only the answer to the latest question reports whether
// the page listens and whether it is typing.
void Responsiveness::on_answer(std::uint64_t number, int page_state) {
  auto actions = guard_.answered(number);
  if (number == guard_.question()) {
    const auto reported =
        guard_.console_report((page_state & LISTENING) != 0, (page_state & TYPING) != 0);
    actions.insert(actions.end(), reported.begin(), reported.end());
  }
  act(actions);
}

void Responsiveness::on_tick() {
  if (!presenting()) {
    return;
  }
  act(guard_.tick(Clock::now()));
}

// Keys that are not slide steps, and any key while nothing is presented, go on to the page
// untouched.
bool Responsiveness::on_key(const GdkEventKey& event) {
  const char* name = gdk_keyval_name(event.keyval);
  const auto step = server::slide_step_of_keyval_name(name != nullptr ? name : "");
  if (!step || !presenting()) {
    return false;
  }
  server::GuardActions actions;
  // Read before `key` so the message prints only on the key that turned the guard to stalled.
  const bool stalled = guard_.stalled();
  const auto owner = guard_.key(Clock::now(), actions);
  // The guard's actions run even when the page keeps the key.
  act(actions);
  if (owner == server::KeyOwner::Page) {
    return false;
  }
  if (!stalled && guard_.stalled()) {
    std::cerr << "The presenter's page does not answer: the program moves the slides\n";
  }
  // The program moves the session itself and swallows the key so the page does not also see it.
  server::step_slide(*state_, *step);
  return true;
}

void Responsiveness::on_responsive_changed(bool responsive) {
  if (presenting()) {
    act(guard_.responsive_changed(responsive, Clock::now()));
  }
}

// With no view or nothing presented the bar is out of date, so it is only hidden.
void Responsiveness::on_reload_chosen() {
  WebKitWebView* view = main_view();
  if (view == nullptr || !presenting()) {
    hide_bar();
    return;
  }
  // The page's process is busy for good: only a new process loads the console again.
  webkit_web_view_terminate_web_process(view);
  act(guard_.reload_chosen());
}

void Responsiveness::on_web_process_ended(std::string_view label,
                                          WebKitWebProcessTerminationReason reason) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    return;  // the program's own doing, followed by its own load
  }
  const bool is_main = label == config::MAIN_WINDOW;
  // This line has no newline. Each branch below, or `act` for the console while `ending_` is set,
  // finishes it with ": ...".
  std::cerr << (is_main ? "The presenter's page" : "The audience page") << " ended ("
            << reason_text(reason) << ")";
  if (!presenting()) {
    std::cerr << ": loading it again\n";
    if (is_main) {
      windows_.load_app_page(label, std::string(APP_ORIGIN) + "/");
    } else {
      windows_.renew_page(label, NewPage::Empty, {});
    }
    return;
  }
  WebKitWebView* view = main_view();
  const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  // A null address counts as "" and so as running the deck's scripts.
  const auto mode = console_runs_deck_scripts(uri != nullptr ? uri : "")
                        ? server::StageMode::DeckScripts
                        : server::StageMode::SlidePages;
  const auto actions = guard_.page_ended(
      is_main ? server::WatchedPage::Console : server::WatchedPage::Audience, mode);
  for (const GuardAction action : actions) {
    switch (action) {
      case GuardAction::LoadAudience:
        std::cerr << ": loading it again\n";
        windows_.renew_page(label, NewPage::Address, audience_address());
        break;
      case GuardAction::EmptyAudience:
        std::cerr << ": it ended before in this presentation, so it is left empty; the presenter "
                     "can open the window again\n";
        windows_.renew_page(label, NewPage::Empty, {});
        break;
      default:
        break;
    }
  }
  // Only the main window's actions go through `act`. For the audience page only the two audience
  // actions above are carried out.
  if (is_main) {
    ending_ = true;
    act(actions);
    ending_ = false;
  }
}

void Responsiveness::act(const server::GuardActions& actions) {
  for (const GuardAction action : actions) {
    switch (action) {
      case GuardAction::Ask:
        ask();
        break;
      case GuardAction::ShowStalledBar:
        std::cerr << "The presenter's page stopped answering: the slide keys move the slides "
                     "without it\n";
        show_bar(
            "This deck has stopped answering. The slide keys still move the slides for the "
            "audience; reloading shows the slides without the deck's scripts.",
            true);
        break;
      case GuardAction::HideBar:
        hide_bar();
        break;
      // Sends the session's slide to the main window alone; the log shows it one-based, so slide 0
      // prints as 1.
      case GuardAction::TellConsoleSlide: {
        const auto slide = state_->with_session(
            [](const server::SessionState& session) { return session.current_slide; });
        std::cerr << "The presenter's page takes the slide keys again, on slide " << slide + 1
                  << '\n';
        events_.emit(server::SLIDE_EVENT, json::Json{{"slide", slide}}, config::MAIN_WINDOW);
        break;
      }
      case GuardAction::LoadConsole:
      case GuardAction::LoadConsoleWithoutScripts: {
        // Both actions load the console at the running place and differ only in `stage=pages`.
        // With no running place the library is loaded.
        const bool scripts = action == GuardAction::LoadConsole;
        const auto place = running_place(scripts);
        if (!place) {
          std::cerr << ": showing the library\n";
          windows_.load_app_page(config::MAIN_WINDOW, std::string(APP_ORIGIN) + "/");
          break;
        }
        // While a page's end is handled, the message completes the line begun in
        // `on_web_process_ended`; otherwise it is a line of its own.
        if (ending_) {
          std::cerr << ": loading it again on slide " << place->slide + 1
                    << (scripts ? "" : ", with the slide pages in place of the deck") << '\n';
        } else {
          std::cerr << "Reloading the presenter's page on slide " << place->slide + 1
                    << ", with the slide pages in place of the deck\n";
        }
        windows_.load_app_page(config::MAIN_WINDOW, console_address(APP_ORIGIN, *place));
        break;
      }
      case GuardAction::ShowLibrary:
        std::cerr << ": the slide pages ended too, so the library is shown\n";
        windows_.load_app_page(config::MAIN_WINDOW, std::string(APP_ORIGIN) + "/");
        show_bar(
            "The presenter view stopped working again, also without the deck's scripts, so the "
            "library is shown. Open the deck again to go on presenting.",
            false);
        break;
      case GuardAction::LoadAudience:
      case GuardAction::EmptyAudience:
        break;  // carried out where the audience page's end is known
    }
  }
}

void Responsiveness::show_bar(const std::string& text, bool with_reload) {
  if (bar_ == nullptr) {
    return;
  }
  gtk_label_set_text(GTK_LABEL(bar_label_), text.c_str());
  gtk_widget_set_visible(bar_reload_, with_reload ? TRUE : FALSE);
  // A notice can be put away; the offer to reload stays while the page does not answer.
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar_), with_reload ? FALSE : TRUE);
  gtk_widget_show(bar_);
}

void Responsiveness::hide_bar() {
  if (bar_ != nullptr) {
    gtk_widget_hide(bar_);
  }
}

}  // namespace tessavaron::shell
