#pragma once

// An AppHandle for tests: it keeps windows in memory, records every request and event, and answers
// dialogs from queued answers. Every method may be called from any thread.
//
// Windows asked to close disappear after `set_close_delay` (none by default), the way a real
// framework destroys a window some time after the request; `set_close_ignored` keeps them open
// for good, and the two `set_*_error` calls make the next requests fail with a given text.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_handle.hpp"

namespace tessavaron::testing {

class FakeAppHandle : public AppHandle {
 public:
  struct Event {
    std::string name;
    json::Json payload;
  };
  enum class DialogKind { File, Folder };
  struct DialogCall {
    DialogKind kind;
    std::string title;
    std::vector<FileFilter> filters;  // empty for folders
  };

  bool has_window(std::string_view label) override;
  Status close_window(std::string_view label) override;
  Status create_window(const WindowSpec& spec) override;
  void renew_page(std::string_view label, NewPage page, std::string_view address) override;
  Status forget_site_data() override;
  void emit_event(std::string_view event, const json::Json& payload) override;
  std::optional<std::filesystem::path> pick_file(std::string_view title,
                                                 const std::vector<FileFilter>& filters) override;
  std::optional<std::filesystem::path> pick_folder(std::string_view title) override;

  // Setting up.
  void add_window(WindowSpec spec);  // a window that exists without create_window
  void set_close_delay(std::chrono::milliseconds delay);
  void set_close_ignored(bool ignored);
  void set_create_error(std::optional<std::string> error);  // every create fails while set
  void set_close_error(std::optional<std::string> error);   // every close fails while set
  void set_forget_error(std::optional<std::string> error);  // every site-data clear fails
  // Answers of the next dialogs, in order; a dialog with no queued answer is cancelled (nullopt).
  void queue_file_answer(std::optional<std::filesystem::path> answer);
  void queue_folder_answer(std::optional<std::filesystem::path> answer);

  // Observing.
  std::vector<WindowSpec> open_windows();           // in creation order
  std::vector<WindowSpec> created_windows() const;  // every successful create, in order
  std::vector<std::string> close_requests() const;
  // Every renew_page ("LABEL: ADDRESS", "LABEL: empty") and forget_site_data ("site data
  // forgotten", or "site data not forgotten" when it failed), in order.
  std::vector<std::string> page_changes() const;
  std::vector<Event> events() const;
  std::vector<DialogCall> dialog_calls() const;
  // Waits until at least `count` events of that name were emitted; false on time-out.
  bool wait_for_events(std::string_view name, std::size_t count, std::chrono::milliseconds timeout);

 private:
  struct Window {
    WindowSpec spec;
    std::optional<std::chrono::steady_clock::time_point> closes_at;
  };
  void drop_closed_windows();  // with mutex_ held

  mutable std::mutex mutex_;
  std::condition_variable event_arrived_;
  std::vector<Window> windows_;
  std::vector<WindowSpec> created_;
  std::vector<std::string> close_requests_;
  std::vector<std::string> page_changes_;
  std::vector<Event> events_;
  std::vector<DialogCall> dialog_calls_;
  std::deque<std::optional<std::filesystem::path>> file_answers_;
  std::deque<std::optional<std::filesystem::path>> folder_answers_;
  std::chrono::milliseconds close_delay_{0};
  bool close_ignored_ = false;
  std::optional<std::string> create_error_;
  std::optional<std::string> close_error_;
  std::optional<std::string> forget_error_;
};

}  // namespace tessavaron::testing
