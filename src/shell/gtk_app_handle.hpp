#pragma once

// The core's AppHandle over the shell: windows by label, application events, the open-file and
// pick-folder dialogs.
//
// Thread use: any thread. Work runs on the main thread; callers on other threads wait for it. The
// dialogs block their caller until the user answers (from the main thread they run modally).

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>

#include "lib/app_handle.hpp"
#include "shell/components/dialogs.hpp"
#include "shell/web_context.hpp"

namespace tessavaron::shell {

class Windows;
class EventHub;

// How long a start waits for WebKit to clear the site data. WebKit answers within a second or so
// even on a loaded machine; one that has not answered by then may never answer.
inline constexpr std::chrono::seconds SITE_DATA_CLEAR_LIMIT{20};

class GtkAppHandle final : public AppHandle {
 public:
  // Asks WebKit to clear the context's site data and calls back on the main thread.
  using SiteDataClearer = std::function<void(WebKitWebContext*, SiteDataDone)>;

  // All three outlive the handle's use: they live until the process ends. `clearer` and `limit`
  // are WebKit's own clear and its bound but where a test puts others.
  GtkAppHandle(Windows& windows, EventHub& events, WebKitWebContext* context,
               SiteDataClearer clearer = clear_site_data,
               std::chrono::milliseconds limit = SITE_DATA_CLEAR_LIMIT)
      : windows_(windows),
        events_(events),
        context_(context),
        clear_site_data_(std::move(clearer)),
        clear_limit_(limit) {}

  bool has_window(std::string_view label) override;
  Status close_window(std::string_view label) override;
  Status create_window(const WindowSpec& spec) override;
  void renew_page(std::string_view label, NewPage page, std::string_view address) override;
  Status forget_site_data() override;
  void emit_event(std::string_view event, const json::Json& payload) override;
  std::optional<std::filesystem::path> pick_file(std::string_view title,
                                                 const std::vector<FileFilter>& filters) override;
  std::optional<std::filesystem::path> pick_folder(std::string_view title) override;

 private:
  std::optional<std::filesystem::path> run_dialog(FileDialogAction action, std::string_view title,
                                                  const std::vector<FileFilter>& filters);
  Windows& windows_;
  EventHub& events_;
  WebKitWebContext* context_;
  SiteDataClearer clear_site_data_;
  std::chrono::milliseconds clear_limit_;
};

}  // namespace tessavaron::shell
