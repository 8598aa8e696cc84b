#pragma once

// The core's AppHandle over the shell: windows by label, application events, the open-file and
// pick-folder dialogs.
//
// Thread use: any thread. Work runs on the main thread; callers on other threads wait for it. The
// dialogs block their caller until the user answers (from the main thread they run modally).

#include <webkit2/webkit2.h>

#include <memory>

#include "lib/app_handle.hpp"
#include "shell/components/dialogs.hpp"

namespace tessavaron::shell {

class Windows;
class EventHub;

class GtkAppHandle final : public AppHandle {
 public:
  // All three outlive the handle's use: they live until the process ends.
  GtkAppHandle(Windows& windows, EventHub& events, WebKitWebContext* context)
      : windows_(windows), events_(events), context_(context) {}

  bool has_window(std::string_view label) override;
  Status close_window(std::string_view label) override;
  Status create_window(const WindowSpec& spec) override;
  void renew_page(std::string_view label, NewPage page, std::string_view address) override;
  void forget_site_data() override;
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
};

}  // namespace tessavaron::shell
