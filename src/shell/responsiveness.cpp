#include "shell/responsiveness.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

#include "config/app_config.hpp"
#include "lib/json.hpp"
#include "server/audience_window.hpp"
#include "server/session_messages.hpp"
#include "shell/callback_guard.hpp"
#include "shell/components/events.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/ipc_router.hpp"
#include "shell/windows.hpp"

namespace tessavaron::shell {

std::optional<SlideStep> slide_step_of_key(unsigned keyval) {
  switch (keyval) {
    case GDK_KEY_Right:
    case GDK_KEY_Down:
    case GDK_KEY_Page_Down:
    case GDK_KEY_space:
      return SlideStep::Next;
    case GDK_KEY_Left:
    case GDK_KEY_Up:
    case GDK_KEY_Page_Up:
      return SlideStep::Previous;
    case GDK_KEY_Home:
      return SlideStep::First;
    case GDK_KEY_End:
      return SlideStep::Last;
    default:
      return std::nullopt;
  }
}

std::optional<std::size_t> slide_after(SlideStep step, std::size_t current, std::size_t count) {
  if (count == 0) {
    return std::nullopt;
  }
  std::optional<std::size_t> target;
  switch (step) {
    case SlideStep::Next:
      target = current + 1;
      break;
    case SlideStep::Previous:
      if (current > 0) {
        target = current - 1;
      }
      break;
    case SlideStep::First:
      target = 0;
      break;
    case SlideStep::Last:
      target = count - 1;
      break;
  }
  if (target && *target >= count) {
    target.reset();
  }
  return target;
}

namespace {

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

bool console_runs_deck_scripts(std::string_view console_uri) {
  std::string_view query = query_of(console_uri);
  while (!query.empty()) {
    const auto end = query.find('&');
    if (query.substr(0, end) == "stage=pages") {
      return false;
    }
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
  }
  return true;
}

bool EndRecord::ended_again(std::chrono::steady_clock::time_point now) {
  const bool again = last_ && now - *last_ < CRASH_WINDOW;
  last_ = now;
  return again;
}

namespace {

using Clock = std::chrono::steady_clock;

struct Question {
  Responsiveness* watch;
  std::uint64_t number;
};

void on_question_answered(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Question> question(static_cast<Question*>(data));
  GError* error = nullptr;
  if (JSCValue* value =
          webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
    g_object_unref(value);
  }
  // An error is an answer too: the web process took the question, whatever its page does.
  if (error != nullptr) {
    g_error_free(error);
  }
  guarded("evaluate-javascript", [&] { question->watch->on_answer(question->number); });
}

gboolean on_tick(gpointer data) {
  guarded("responsiveness-tick", [data] { static_cast<Responsiveness*>(data)->on_tick(); });
  return G_SOURCE_CONTINUE;
}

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
    : windows_(windows), state_(std::move(state)), events_(events), sent_at_(Clock::now()) {}

Responsiveness::~Responsiveness() {
  if (timer_ != 0) {
    g_source_remove(timer_);
  }
}

WebKitWebView* Responsiveness::main_view() const { return windows_.view(config::MAIN_WINDOW); }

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
    gtk_widget_show_all(bar_);
    gtk_widget_hide(bar_);
    gtk_overlay_add_overlay(overlay, bar_);
  }
  timer_ = g_timeout_add(100, tessavaron::shell::on_tick, this);
}

void Responsiveness::on_main_view_gone() {
  if (timer_ != 0) {
    g_source_remove(timer_);
    timer_ = 0;
  }
  bar_ = bar_label_ = bar_reload_ = nullptr;
  pending_.clear();
}

std::optional<ConsolePlace> Responsiveness::running_place(bool deck_scripts) const {
  // The running server's own port: the one a stopped or overtaken server had is never taken.
  const std::uint16_t port = state_->running_port();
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

void Responsiveness::ask() {
  WebKitWebView* view = main_view();
  if (view == nullptr || sent_ > answered_) {
    return;
  }
  ++sent_;
  sent_at_ = Clock::now();
  // Asked in the relay's world: the page's own scripts cannot answer in the program's place.
  webkit_web_view_evaluate_javascript(view, "0", -1, RELAY_WORLD, nullptr, nullptr,
                                      on_question_answered, new Question{this, sent_});
}

void Responsiveness::on_answer(std::uint64_t number) {
  answered_ = std::max(answered_, number);
  while (!pending_.empty() && pending_.front().confirming_ping <= answered_) {
    pending_.pop_front();
  }
  if (!answering_) {
    answering_again();
  }
  if (!pending_.empty()) {
    ask();
  }
}

void Responsiveness::on_tick() {
  if (!running_place(true)) {
    pending_.clear();
    return;
  }
  const auto now = Clock::now();
  const bool waiting = sent_ > answered_;
  if (waiting && answering_) {
    const bool key_unconfirmed =
        !pending_.empty() && now - pending_.front().pressed > KEY_ANSWER_WAIT;
    if (key_unconfirmed) {
      stopped_answering("a slide key was not taken");
    } else if (now - sent_at_ > IDLE_ANSWER_WAIT) {
      stopped_answering("a question was not answered");
    }
  }
  if (!waiting && (!pending_.empty() || now - sent_at_ >= PING_PERIOD)) {
    ask();
  }
}

bool Responsiveness::on_key(const GdkEventKey& event) {
  const auto step = slide_step_of_key(event.keyval);
  if (!step || !running_place(true)) {
    return false;
  }
  if (!answering_) {
    move(*step);
    return true;
  }
  // The key goes on to the page once this handler returns; the first question asked after that
  // confirms the page took it (the web process handles both in the order they were sent).
  pending_.push_back(PendingKey{*step, sent_ + 1, Clock::now()});
  g_idle_add(
      [](gpointer data) -> gboolean {
        guarded("idle-ask", [data] { static_cast<Responsiveness*>(data)->ask(); });
        return G_SOURCE_REMOVE;
      },
      this);
  return false;
}

void Responsiveness::on_responsive_changed(bool responsive) {
  if (!responsive && answering_ && running_place(true)) {
    stopped_answering("WebKit finds its web process unresponsive");
  }
}

std::optional<std::size_t> Responsiveness::move(SlideStep step) {
  const auto position = state_->with_session([](const server::SessionState& session) {
    return std::pair{session.current_slide, session.slide_count};
  });
  const auto target = slide_after(step, position.first, position.second);
  if (target) {
    server::navigate_slide(*state_, *target);
    moved_to_ = *target;
  }
  return target;
}

void Responsiveness::stopped_answering(std::string_view why) {
  answering_ = false;
  std::cerr << "The presenter's page stopped answering (" << why
            << "): the slide keys move the slides without it\n";
  // The keys the page never confirmed are taken here; the ones still to come never reach it.
  for (const PendingKey& key : pending_) {
    move(key.step);
  }
  pending_.clear();
  show_bar(
      "This deck has stopped answering. The slide keys still move the slides for the audience; "
      "reloading shows the slides without the deck's scripts.",
      true);
}

void Responsiveness::answering_again() {
  answering_ = true;
  hide_bar();
  std::cerr << "The presenter's page answers again\n";
  if (moved_to_) {
    // The page's own idea of the slide is older than the session's.
    events_.emit(SLIDE_EVENT, json::Json{{"slide", *moved_to_}}, config::MAIN_WINDOW);
    moved_to_.reset();
  }
}

void Responsiveness::on_reload_chosen() {
  WebKitWebView* view = main_view();
  const auto place = running_place(false);
  hide_bar();
  if (view == nullptr || !place) {
    return;
  }
  std::cerr << "Reloading the presenter's page on slide " << place->slide + 1
            << ", with the slide pages in place of the deck\n";
  // The page's process is busy for good: only a new process loads the console again.
  pending_.clear();
  answered_ = sent_;
  answering_ = true;
  moved_to_.reset();
  webkit_web_view_terminate_web_process(view);
  windows_.load_app_page(config::MAIN_WINDOW, console_address(APP_ORIGIN, *place));
}

void Responsiveness::on_web_process_ended(std::string_view label,
                                          WebKitWebProcessTerminationReason reason) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    return;  // the program's own doing, followed by its own load
  }
  const bool again = ends_[std::string(label)].ended_again(Clock::now());
  const bool is_main = label == config::MAIN_WINDOW;
  const char* who = is_main ? "The presenter's page" : "The audience page";
  if (!is_main) {
    if (again) {
      std::cerr << who << " ended again within a minute (" << reason_text(reason)
                << "): it is left empty; the presenter can open the window again\n";
      windows_.renew_page(label, "");
    } else {
      std::cerr << who << " ended (" << reason_text(reason) << "): loading it again\n";
      windows_.renew_page(label, audience_address());
    }
    return;
  }
  pending_.clear();
  answered_ = sent_;
  answering_ = true;
  moved_to_.reset();
  hide_bar();
  if (again) {
    std::cerr << who << " ended again within a minute (" << reason_text(reason)
              << "): showing the library\n";
    windows_.load_app_page(label, std::string(APP_ORIGIN) + "/");
    show_bar(
        "The presenter view stopped working twice within a minute, so the library is shown. "
        "Open the deck again to go on presenting.",
        false);
    return;
  }
  WebKitWebView* view = main_view();
  const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  const auto place = running_place(console_runs_deck_scripts(uri != nullptr ? uri : ""));
  std::cerr << who << " ended (" << reason_text(reason) << "): loading it again"
            << (place ? " on slide " + std::to_string(place->slide + 1) : std::string()) << '\n';
  windows_.load_app_page(
      label, place ? console_address(APP_ORIGIN, *place) : std::string(APP_ORIGIN) + "/");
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
