#pragma once

// The application's windows by label: the main window with the embedded front-end and the page
// relay, and windows on outside pages (the audience window) without either.
//
// Thread use: main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "config/app_config.hpp"
#include "lib/app_handle.hpp"
#include "lib/result.hpp"
#include "shell/gobject_ptr.hpp"

namespace tessavaron::shell {

inline constexpr const char* RELAY_WORLD = "tessavaron-relay";

struct WindowHooks {
  // A message of the main window's page relay; `reply` takes the reply envelope text.
  std::function<void(std::string_view window_label, std::string_view page_uri,
                     std::string_view text, std::function<void(std::string)> reply)>
      on_message;
  // The page of a window was replaced or the window is gone.
  std::function<void(std::string_view window_label)> on_page_gone;
  // The main window has closed (or the last window, should there be no main one): the program
  // ends, and the windows it opened and its presentation end with it.
  std::function<void()> on_main_window_closed;
  // A window and its web view have just been made.
  std::function<void(std::string_view window_label)> on_window_made;
};

class Windows {
 public:
  Windows(WebKitWebContext* context, bool automation, WindowHooks hooks,
          std::span<const unsigned char> icon_rgba, int icon_size);
  ~Windows();
  Windows(const Windows&) = delete;
  Windows& operator=(const Windows&) = delete;

  // A script run in the page's own world of the main window's top frame before the page's
  // scripts; set before create_main. Only the automation settings use it.
  void set_main_page_prelude(std::string script) { main_page_prelude_ = std::move(script); }

  Status create_main(const config::WindowConfig& config);
  Status create_external(const WindowSpec& spec);
  bool has(std::string_view label) const;
  Status close(std::string_view label);
  // Replaces the window's page (see AppHandle::renew_page); nothing without such a window.
  void renew_page(std::string_view label, NewPage page, std::string_view address);
  // Loads a page of the app's own scheme in the window (the main window takes no other).
  void load_app_page(std::string_view label, const std::string& url);
  // The layer over the window's web view where native notices show (the main window only).
  GtkOverlay* overlay(std::string_view label) const;
  // The label of the window that shows the view; "none" for a view of no window.
  std::string label_of(WebKitWebView* view) const;

  WebKitWebView* view(std::string_view label) const;
  GtkWindow* gtk_window(std::string_view label) const;
  WebKitWebView* main_view() const { return view(config::MAIN_WINDOW); }

  // Runs the script in the relay's world of the window's top frame.
  void run_in_relay_world(std::string_view label, const std::string& script);

  const WindowHooks& hooks() const { return hooks_; }

  struct Entry;
  // Called when GTK destroys the entry's window.
  void forget(Entry* entry);

 private:
  GtkWidget* make_window(const std::string& title, int width, int height);

  WebKitWebContext* context_;
  bool automation_;
  std::string main_page_prelude_;
  bool has_gpu_;
  WindowHooks hooks_;
  GObjectPtr<GdkPixbuf> icon_;
  std::map<std::string, std::unique_ptr<Entry>, std::less<>> windows_;
};

}  // namespace tessavaron::shell
