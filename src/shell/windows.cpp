#include "shell/windows.hpp"

#include <iostream>
#include <memory>

#include "embedded/page_relay_js.hpp"
#include "shell/callback_guard.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/ipc_router.hpp"
#include "shell/media_capture.hpp"
#include "shell/navigation_rules.hpp"
#include "shell/render_policy.hpp"
#include "shell/window_size.hpp"

namespace tessavaron::shell {

struct Windows::Entry {
  Windows* owner = nullptr;
  std::string label;
  GtkWidget* window = nullptr;  // owned by GTK's toplevel list until destroyed
  WebKitWebView* view = nullptr;
  GtkWidget* overlay = nullptr;  // the main window's: its child, holding the view
  GObjectPtr<WebKitUserContentManager> content;
  bool is_main = false;
  std::string home_url;  // the address the window was opened on, or last given by the program
  // The page load the program itself has just started, until WebKit asks about its navigation:
  // the main window takes the app's pages only then (or on a reload).
  std::optional<std::string> program_load;
  // Set while the empty page the program put in place of the audience page is on its way.
  bool empty_page_expected = false;
  // Set while a newly opened window must not keep the focus the main window had: until it has
  // taken it once, or its page has loaded.
  bool return_focus_to_main = false;
};

namespace {

using Entry = Windows::Entry;

gboolean on_script_message_with_reply_received(WebKitUserContentManager*, JSCValue* value,
                                               WebKitScriptMessageReply* reply, gpointer data);

void on_destroy(GtkWidget*, gpointer data) {
  guarded("destroy", [data] {
    auto* entry = static_cast<Entry*>(data);
    if (entry->owner != nullptr) {
      entry->owner->forget(entry);
    }
  });
}

// The page asked to close its window (window.close(), or the WebDriver closing its session).
void on_close(WebKitWebView*, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  gtk_widget_destroy(entry->window);
}

// A window.open() or a target="_blank" link that the relay's link rule did not take: no new
// windows from pages.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

bool followed_link(WebKitNavigationType type) {
  return type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
         type == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
         type == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
}

gboolean refuse(WebKitPolicyDecision* decision, const Entry& entry, const char* what,
                std::string_view uri) {
  webkit_policy_decision_ignore(decision);
  std::cerr << "Refused " << what << " in window \"" << entry.label << "\": " << uri << '\n';
  return TRUE;
}

// WebKit asks about every frame's navigation without saying which frame it is; only the answer
// to a navigation's response tells the top frame from the others.
gboolean decide_navigation(WebKitNavigationPolicyDecision* decision, Entry& entry) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(decision);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view address = uri != nullptr ? uri : "";
  const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
  bool taken = true;
  if (entry.is_main) {
    const bool asked = entry.program_load && *entry.program_load == address;
    if (asked) {
      entry.program_load.reset();
    }
    taken = main_window_takes_navigation(address, asked, type == WEBKIT_NAVIGATION_TYPE_RELOAD);
  } else {
    taken = audience_window_takes_navigation(address, entry.home_url, followed_link(type));
  }
  if (!taken) {
    return refuse(WEBKIT_POLICY_DECISION(decision), entry, "a navigation", address);
  }
  return FALSE;
}

gboolean decide_response(WebKitResponsePolicyDecision* decision, Entry& entry) {
  const char* uri =
      webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  const std::string_view address = uri != nullptr ? uri : "";
  bool taken = true;
  if (webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
    if (entry.is_main) {
      // The main window's top frame stays on the embedded front-end.
      taken = is_app_page(address);
    } else if (entry.empty_page_expected && address == "about:blank") {
      entry.empty_page_expected = false;
    } else {
      taken = audience_window_takes_page(address, entry.home_url);
    }
  } else {
    // Frames may show decks, never the program's own pages.
    taken = !on_app_scheme(address);
  }
  if (!taken) {
    return refuse(WEBKIT_POLICY_DECISION(decision), entry, "a page", address);
  }
  return FALSE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  gboolean handled = FALSE;
  guarded_settling(
      "decide-policy",
      [&] {
        auto* entry = static_cast<Entry*>(data);
        switch (type) {
          case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            handled = TRUE;
            break;
          case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            handled = decide_navigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision), *entry);
            break;
          case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            handled = decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision), *entry);
            break;
        }
      },
      // What could not be judged is not taken.
      [&](std::string_view) {
        webkit_policy_decision_ignore(decision);
        handled = TRUE;
      });
  return handled;
}

// No page of a deck may save a file, and the program's own pages never ask WebKit to: the
// program writes its exports itself, where its own save dialog says.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  guarded("download-started", [download, data] {
    webkit_download_cancel(download);
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    const std::string label =
        static_cast<Windows*>(data)->label_of(webkit_download_get_web_view(download));
    std::cerr << "Refused a download in window \"" << label << "\": " << (uri != nullptr ? uri : "")
              << '\n';
  });
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  guarded("load-changed", [event, data] {
    auto* entry = static_cast<Entry*>(data);
    // A new page has listeners of its own; the old page's went with it.
    if (event == WEBKIT_LOAD_COMMITTED && entry->owner != nullptr &&
        entry->owner->hooks().on_page_gone) {
      entry->owner->hooks().on_page_gone(entry->label);
    }
  });
}

// The work area (the screen less its panels) of the monitor the window will open on.
std::optional<WindowSize> work_area() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) {
    return std::nullopt;
  }
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) {
    return std::nullopt;
  }
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return WindowSize{area.width, area.height};
}

// The presenter opens the audience window and goes on with the keyboard in the main window.
// Window managers honour focus-on-map; where none does (or there is none, and the pointer
// decides), the focus the new window took at its opening goes back to the main window, and the
// new window stays on top so that it can be dragged to the projector.
void on_opened_window_active(GObject* object, GParamSpec*, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  if (!entry->return_focus_to_main || !gtk_window_is_active(GTK_WINDOW(object))) {
    return;
  }
  entry->return_focus_to_main = false;
  GtkWindow* main =
      entry->owner != nullptr ? entry->owner->gtk_window(config::MAIN_WINDOW) : nullptr;
  GdkWindow* main_surface = main != nullptr ? gtk_widget_get_window(GTK_WIDGET(main)) : nullptr;
  GdkWindow* surface = gtk_widget_get_window(entry->window);
  if (main_surface == nullptr || surface == nullptr) {
    return;
  }
  gdk_window_focus(main_surface, gtk_get_current_event_time());
  gdk_window_raise(surface);
}

// Any focus the window takes once its page has loaded was given by the user.
void on_opened_window_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) {
    static_cast<Entry*>(data)->return_focus_to_main = false;
  }
}

}  // namespace

Windows::Windows(WebKitWebContext* context, bool automation, WindowHooks hooks,
                 std::span<const unsigned char> icon_rgba, int icon_size)
    : context_(context),
      automation_(automation),
      has_gpu_(has_gpu_render_node()),
      hooks_(std::move(hooks)) {
  if (icon_rgba.size() ==
      static_cast<std::size_t>(icon_size) * static_cast<std::size_t>(icon_size) * 4) {
    // The pixels are compiled in and outlive the pixbuf.
    icon_ = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_data(icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon_size,
                                 icon_size, icon_size * 4, nullptr, nullptr));
  }
  g_signal_connect(context_, "download-started", G_CALLBACK(on_download_started), this);
}

Windows::~Windows() {
  g_signal_handlers_disconnect_by_data(context_, this);
  for (auto& [label, entry] : windows_) {
    entry->owner = nullptr;
  }
}

GtkWidget* Windows::make_window(const std::string& title, int width, int height) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  if (icon_) {
    gtk_window_set_icon(GTK_WINDOW(window), icon_.get());
  }
  return window;
}

Status Windows::create_main(const config::WindowConfig& config) {
  if (has(config.label)) {
    return fail("a window with label `" + config.label + "` already exists");
  }
  auto entry = std::make_unique<Entry>();
  entry->owner = this;
  entry->label = config.label;
  entry->is_main = true;

  // The relay lives in a script world of its own and in the top frame only: the page's world and
  // every frame have no message handler at all.
  entry->content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(entry->content.get(),
                                                                              "ipc", RELAY_WORLD)) {
    return fail("could not register the page relay");
  }
  const std::string relay(embedded::page_relay_js);
  WebKitUserScript* script = webkit_user_script_new_for_world(
      relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, RELAY_WORLD, nullptr, nullptr);
  webkit_user_content_manager_add_script(entry->content.get(), script);
  webkit_user_script_unref(script);
  if (!main_page_prelude_.empty()) {
    WebKitUserScript* prelude =
        webkit_user_script_new(main_page_prelude_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(entry->content.get(), prelude);
    webkit_user_script_unref(prelude);
  }
  g_signal_connect(entry->content.get(), "script-message-with-reply-received::ipc",
                   G_CALLBACK(on_script_message_with_reply_received), entry.get());

  const WindowSize size = opening_size(config, work_area());
  entry->window = make_window(config.title, size.width, size.height);
  GdkGeometry geometry{};
  geometry.min_width = config.min_width;
  geometry.min_height = config.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(entry->window), nullptr, &geometry, GDK_HINT_MIN_SIZE);

  entry->view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", entry->content.get(),
      "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(entry->view);
  apply_render_policy(settings, has_gpu_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  allow_microphone(entry->view, automation_ ? CaptureDevices::Mock : CaptureDevices::Real);
  g_signal_connect(entry->view, "decide-policy", G_CALLBACK(on_decide_policy), entry.get());
  g_signal_connect(entry->view, "create", G_CALLBACK(on_create), entry.get());
  g_signal_connect(entry->view, "close", G_CALLBACK(on_close), entry.get());
  g_signal_connect(entry->view, "load-changed", G_CALLBACK(on_load_changed), entry.get());
  g_signal_connect(entry->window, "destroy", G_CALLBACK(on_destroy), entry.get());
  entry->overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(entry->overlay), GTK_WIDGET(entry->view));
  gtk_container_add(GTK_CONTAINER(entry->window), entry->overlay);

  // The entry page is served at the root, where the front-end's router expects it.
  std::string url = std::string(APP_ORIGIN) + "/";
  if (config.url != "index.html") {
    url += config.url;
  }
  entry->home_url = url;
  entry->program_load = url;
  webkit_web_view_load_uri(entry->view, url.c_str());
  gtk_widget_show_all(entry->window);
  windows_.emplace(config.label, std::move(entry));
  if (hooks_.on_window_made) {
    hooks_.on_window_made(config.label);
  }
  return {};
}

Status Windows::create_external(const WindowSpec& spec) {
  if (has(spec.label)) {
    return fail("a window with label `" + spec.label + "` already exists");
  }
  auto entry = std::make_unique<Entry>();
  entry->owner = this;
  entry->label = spec.label;
  entry->home_url = spec.url;
  // A content manager of its own, without the relay or any handler: this page calls nothing.
  entry->content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  const WindowSize size = fitted_size({spec.width, spec.height}, work_area());
  entry->window = make_window(spec.title, size.width, size.height);
  entry->view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", entry->content.get(),
      "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  refuse_microphone(entry->view);
  apply_render_policy(webkit_web_view_get_settings(entry->view), has_gpu_);
  g_signal_connect(entry->view, "decide-policy", G_CALLBACK(on_decide_policy), entry.get());
  g_signal_connect(entry->view, "create", G_CALLBACK(on_create), entry.get());
  g_signal_connect(entry->view, "close", G_CALLBACK(on_close), entry.get());
  g_signal_connect(entry->window, "destroy", G_CALLBACK(on_destroy), entry.get());
  gtk_container_add(GTK_CONTAINER(entry->window), GTK_WIDGET(entry->view));
  webkit_web_view_load_uri(entry->view, spec.url.c_str());
  GtkWindow* main = gtk_window(config::MAIN_WINDOW);
  entry->return_focus_to_main = main != nullptr && gtk_window_is_active(main);
  gtk_window_set_focus_on_map(GTK_WINDOW(entry->window), FALSE);
  g_signal_connect(entry->window, "notify::is-active", G_CALLBACK(on_opened_window_active),
                   entry.get());
  g_signal_connect(entry->view, "load-changed", G_CALLBACK(on_opened_window_load_changed),
                   entry.get());
  gtk_widget_show_all(entry->window);
  windows_.emplace(spec.label, std::move(entry));
  if (hooks_.on_window_made) {
    hooks_.on_window_made(spec.label);
  }
  return {};
}

bool Windows::has(std::string_view label) const { return windows_.find(label) != windows_.end(); }

Status Windows::close(std::string_view label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) {
    return fail("window not found: " + std::string(label));
  }
  gtk_window_close(GTK_WINDOW(it->second->window));
  return {};
}

void Windows::renew_page(std::string_view label, NewPage page, std::string_view address) {
  auto it = windows_.find(label);
  if (it == windows_.end()) {
    return;
  }
  Entry& entry = *it->second;
  if (page == NewPage::Address) {
    // The window's own address from now on: the navigation rules hold its top frame to it.
    entry.home_url = std::string(address);
    entry.empty_page_expected = false;
    entry.program_load = entry.home_url;
    webkit_web_view_load_uri(entry.view, entry.home_url.c_str());
    return;
  }
  // Black like the audience page, so that a projector shows nothing between two decks.
  static constexpr const char* EMPTY_PAGE =
      "<!DOCTYPE html><html style=\"background:#000;height:100%\"><title>Tessavaron</title></html>";
  entry.program_load.reset();
  entry.empty_page_expected = true;
  webkit_web_view_load_html(entry.view, EMPTY_PAGE, nullptr);
}

void Windows::load_app_page(std::string_view label, const std::string& url) {
  auto it = windows_.find(label);
  if (it == windows_.end()) {
    return;
  }
  it->second->empty_page_expected = false;
  it->second->program_load = url;
  webkit_web_view_load_uri(it->second->view, url.c_str());
}

GtkOverlay* Windows::overlay(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() || it->second->overlay == nullptr ? nullptr
                                                                : GTK_OVERLAY(it->second->overlay);
}

std::string Windows::label_of(WebKitWebView* view) const {
  for (const auto& [label, entry] : windows_) {
    if (entry->view == view) {
      return label;
    }
  }
  return "none";
}

WebKitWebView* Windows::view(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second->view;
}

GtkWindow* Windows::gtk_window(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : GTK_WINDOW(it->second->window);
}

void Windows::run_in_relay_world(std::string_view label, const std::string& script) {
  WebKitWebView* target = view(label);
  if (target == nullptr) {
    return;
  }
  webkit_web_view_evaluate_javascript(target, script.c_str(), static_cast<gssize>(script.size()),
                                      RELAY_WORLD, nullptr, nullptr, nullptr, nullptr);
}

void Windows::forget(Entry* entry) {
  auto it = windows_.find(entry->label);
  if (it == windows_.end() || it->second.get() != entry) {
    return;
  }
  const std::string label = entry->label;
  const bool was_main = entry->is_main;
  // GTK still runs the destroy handlers of this window; free the entry after them.
  auto owned = std::move(it->second);
  windows_.erase(it);
  owned->owner = nullptr;
  g_idle_add(
      [](gpointer data) -> gboolean {
        delete static_cast<Entry*>(data);
        return G_SOURCE_REMOVE;
      },
      owned.release());
  if (hooks_.on_page_gone) {
    hooks_.on_page_gone(label);
  }
  // Without the main window nothing is left to control the show: the audience window must not
  // go on showing a slide to the room.
  if ((was_main || windows_.empty()) && hooks_.on_main_window_closed) {
    hooks_.on_main_window_closed();
  }
}

namespace {

// One page call's reply, kept with its script context until it is answered, and answered once:
// with the router's envelope, or with an error when handling the call threw first. Answered on
// the main thread only (the router posts its answers there), where both are let go at once; the
// last copy of the holder may end on a pool thread and then holds nothing.
class PageReply {
 public:
  PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(GObjectPtr<JSCContext>::retain(context)) {}
  ~PageReply() {
    if (reply_ != nullptr) {
      webkit_script_message_reply_unref(reply_);
    }
  }
  PageReply(const PageReply&) = delete;
  PageReply& operator=(const PageReply&) = delete;

  void answer(const std::string& envelope) {
    if (reply_ == nullptr) {
      return;
    }
    auto value =
        GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context_.get(), envelope.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
    release();
  }
  void fail(std::string_view message) {
    if (reply_ == nullptr) {
      return;
    }
    webkit_script_message_reply_return_error_message(reply_, std::string(message).c_str());
    release();
  }

 private:
  void release() {
    webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
    context_.reset();
  }

  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
};

gboolean on_script_message_with_reply_received(WebKitUserContentManager*, JSCValue* value,
                                               WebKitScriptMessageReply* reply, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  if (entry->owner == nullptr || !jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "invalid message");
    return TRUE;
  }
  // Every command enters here: whatever throws on the way, the page's call is still answered.
  auto pending = std::make_shared<PageReply>(reply, jsc_value_get_context(value));
  guarded_settling(
      "script-message-with-reply-received",
      [entry, value, &pending] {
        std::unique_ptr<char, GFreeDeleter> text(jsc_value_to_string(value));
        const char* uri = webkit_web_view_get_uri(entry->view);
        entry->owner->hooks().on_message(
            entry->label, uri != nullptr ? uri : "", text.get(),
            [pending](const std::string& envelope) { pending->answer(envelope); });
      },
      [&pending](std::string_view error) { pending->fail(error); });
  return TRUE;
}

}  // namespace

}  // namespace tessavaron::shell
