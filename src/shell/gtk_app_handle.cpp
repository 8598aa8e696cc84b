/*
 * Carries out the core's window, event, site-data and dialog requests by moving each onto the main
 * thread, where GTK and WebKit may be touched. Window queries and changes go through run_on_main,
 * so the caller waits and gets the flag or Status back. Page renewal and events go through
 * post_to_main and return at once, so their string views are first copied into owned strings.
 * Clearing site data and the off-thread dialog wait on a shared promise that a main-thread
 * callback fulfils.
 */
#include "shell/gtk_app_handle.hpp"

#include <future>
#include <iostream>
#include <string>

#include "shell/components/dialogs.hpp"
#include "shell/components/events.hpp"
#include "shell/main_loop.hpp"
#include "shell/web_context.hpp"
#include "shell/windows.hpp"

namespace tessavaron::shell {

bool GtkAppHandle::has_window(std::string_view label) {
  bool found = false;
  // The lambda writes a local by reference; this is sound only because run_on_main returns after
  // the work has run.
  run_on_main([&] { found = windows_.has(label); });
  return found;
}

Status GtkAppHandle::close_window(std::string_view label) {
  Status closed;
  run_on_main([&] { closed = windows_.close(label); });
  return closed;
}

Status GtkAppHandle::create_window(const WindowSpec& spec) {
  Status created;
  run_on_main([&] { created = windows_.create_external(spec); });
  return created;
}

void GtkAppHandle::renew_page(std::string_view label, NewPage page, std::string_view address) {
  // Copies of the views are taken because the posted work runs after this call has returned, when
  // the caller's strings may be gone.
  post_to_main([this, label = std::string(label), page, address = std::string(address)] {
    windows_.renew_page(label, page, address);
  });
}

Status GtkAppHandle::forget_site_data() {
  Status cleared;
  if (on_main_thread()) {
    // Nothing on the main thread may wait for the main loop, so it cannot know the data is gone.
    cleared = fail("the window's own thread cannot wait for it");
  } else {
    auto answer = std::make_shared<std::promise<Status>>();
    auto answered = answer->get_future();
    // An answer that comes after the wait has given up goes nowhere: the promise is shared.
    post_to_main([this, answer] {
      clear_site_data_(context_, [answer](Status status) { answer->set_value(std::move(status)); });
    });
    if (answered.wait_for(clear_limit_) == std::future_status::ready) {
      cleared = answered.get();
    } else {
      // duration_cast truncates, so a limit of 1500 ms is reported as "1 s" and the default as "20
      // s".
      cleared = fail(
          "WebKit did not answer within " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(clear_limit_).count()) +
          " s");
    }
  }
  // Every failure is logged here and still returned: the refusal on the main thread, a time-out,
  // or an error WebKit reports.
  if (!cleared) {
    std::cerr << "Could not clear the site data: " << cleared.error() << '\n';
  }
  return cleared;
}

void GtkAppHandle::emit_event(std::string_view event, const json::Json& payload) {
  // Event name and payload are copied into the closure; delivery happens later on the main thread,
  // not before this returns.
  post_to_main([this, event = std::string(event), payload] { events_.emit(event, payload); });
}

std::optional<std::filesystem::path> GtkAppHandle::run_dialog(
    FileDialogAction action, std::string_view title, const std::vector<FileFilter>& filters) {
  FileDialogOptions options;
  options.action = action;
  options.title = std::string(title);
  options.filters = filters;
  auto answer = std::make_shared<std::promise<std::vector<std::string>>>();
  auto chosen = answer->get_future();
  if (on_main_thread()) {
    // From the main thread the dialog runs in a loop of its own until answered.
    bool answered = false;
    std::vector<std::string> result;
    // The callback writes locals by reference; the loop below keeps this frame alive until it has
    // been called.
    show_file_dialog(windows_.gtk_window(config::MAIN_WINDOW), options,
                     [&](std::vector<std::string> paths) {
                       result = std::move(paths);
                       answered = true;
                     });
    // Each gtk_main_iteration blocks until an event arrives, so other GTK events keep being
    // dispatched while the dialog is open.
    while (!answered) {
      gtk_main_iteration();
    }
    // An empty list gives no path; when several paths come back, only the first is returned.
    if (result.empty()) {
      return std::nullopt;
    }
    return std::filesystem::path(result.front());
  }
  post_to_main([this, options, answer] {
    show_file_dialog(
        windows_.gtk_window(config::MAIN_WINDOW), options,
        [answer](std::vector<std::string> paths) { answer->set_value(std::move(paths)); });
  });
  // No time-out: the command waits for the user, however long that takes.
  auto paths = chosen.get();
  // Same rule as the main-thread branch: no path gives nullopt, otherwise the first path.
  if (paths.empty()) {
    return std::nullopt;
  }
  return std::filesystem::path(paths.front());
}

std::optional<std::filesystem::path> GtkAppHandle::pick_file(
    std::string_view title, const std::vector<FileFilter>& filters) {
  return run_dialog(FileDialogAction::Open, title, filters);
}

std::optional<std::filesystem::path> GtkAppHandle::pick_folder(std::string_view title) {
  // A folder pick takes no file filters.
  return run_dialog(FileDialogAction::PickFolder, title, {});
}

}  // namespace tessavaron::shell
