/*
 * A test double for the app handle: it records every window, event, dialog and page request under
 * one mutex and answers from settings the test fixes beforehand. Windows close lazily.
 * close_window stamps a deadline, and every read of the window list first drops windows whose
 * deadline has passed, so a close delay models a window that lingers. Dialog answers are queued
 * and taken in order, with nothing once the queue is empty. An error setting makes the matching
 * call fail before it changes any window.
 */
#include "support/fake_app_handle.hpp"

#include <algorithm>

namespace tessavaron::testing {

// The caller must hold mutex_. A window with no deadline stays, and one whose deadline is now or
// past goes, so a zero delay closes at once.
void FakeAppHandle::drop_closed_windows() {
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(windows_, [now](const Window& window) {
    return window.closes_at && *window.closes_at <= now;
  });
}

bool FakeAppHandle::has_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  drop_closed_windows();
  return std::any_of(windows_.begin(), windows_.end(),
                     [label](const Window& window) { return window.spec.label == label; });
}

Status FakeAppHandle::close_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  // The request is recorded even when it then fails or is ignored, so a test sees every attempt.
  close_requests_.emplace_back(label);
  if (close_error_) {
    return fail(*close_error_);
  }
  drop_closed_windows();
  if (close_ignored_) {
    return {};
  }
  const auto closes_at = std::chrono::steady_clock::now() + close_delay_;
  for (auto& window : windows_) {
    // Only windows without a deadline get one, so a repeated close never pushes an earlier
    // deadline back.
    if (window.spec.label == label && !window.closes_at) {
      window.closes_at = closes_at;
    }
  }
  // With a zero delay, this removes the window before returning.
  drop_closed_windows();
  return {};
}

Status FakeAppHandle::create_window(const WindowSpec& spec) {
  std::lock_guard lock(mutex_);
  if (create_error_) {
    return fail(*create_error_);
  }
  // Dropping first lets a window whose close deadline has passed be created again under the same
  // label.
  drop_closed_windows();
  // Labels are unique, as in every web-view framework: a second window of a label is refused.
  for (const auto& window : windows_) {
    if (window.spec.label == spec.label) {
      return fail("a webview with label `" + spec.label + "` already exists");
    }
  }
  windows_.push_back(Window{spec, std::nullopt});
  // created_ keeps every successful create, even of windows since closed; add_window never adds to
  // it.
  created_.push_back(spec);
  return {};
}

void FakeAppHandle::emit_event(std::string_view event, const json::Json& payload) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(Event{std::string(event), payload});
  }
  // The notify comes after the lock is released, so a woken waiter can take the lock at once.
  event_arrived_.notify_all();
}

std::optional<std::filesystem::path> FakeAppHandle::pick_file(
    std::string_view title, const std::vector<FileFilter>& filters) {
  std::lock_guard lock(mutex_);
  dialog_calls_.push_back(DialogCall{DialogKind::File, std::string(title), filters});
  // With no queued answer, the dialog answers nothing.
  if (file_answers_.empty()) {
    return std::nullopt;
  }
  auto answer = std::move(file_answers_.front());
  file_answers_.pop_front();
  return answer;
}

std::optional<std::filesystem::path> FakeAppHandle::pick_folder(std::string_view title) {
  std::lock_guard lock(mutex_);
  dialog_calls_.push_back(DialogCall{DialogKind::Folder, std::string(title), {}});
  if (folder_answers_.empty()) {
    return std::nullopt;
  }
  auto answer = std::move(folder_answers_.front());
  folder_answers_.pop_front();
  return answer;
}

void FakeAppHandle::add_window(WindowSpec spec) {
  std::lock_guard lock(mutex_);
  windows_.push_back(Window{std::move(spec), std::nullopt});
}

void FakeAppHandle::set_close_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  close_delay_ = delay;
}

void FakeAppHandle::set_close_ignored(bool ignored) {
  std::lock_guard lock(mutex_);
  close_ignored_ = ignored;
}

void FakeAppHandle::set_create_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  create_error_ = std::move(error);
}

void FakeAppHandle::set_close_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  close_error_ = std::move(error);
}

void FakeAppHandle::queue_file_answer(std::optional<std::filesystem::path> answer) {
  std::lock_guard lock(mutex_);
  file_answers_.push_back(std::move(answer));
}

void FakeAppHandle::queue_folder_answer(std::optional<std::filesystem::path> answer) {
  std::lock_guard lock(mutex_);
  folder_answers_.push_back(std::move(answer));
}

std::vector<WindowSpec> FakeAppHandle::open_windows() {
  std::lock_guard lock(mutex_);
  drop_closed_windows();
  std::vector<WindowSpec> specs;
  for (const auto& window : windows_) {
    specs.push_back(window.spec);
  }
  return specs;
}

std::vector<WindowSpec> FakeAppHandle::created_windows() const {
  std::lock_guard lock(mutex_);
  return created_;
}

void FakeAppHandle::renew_page(std::string_view label, NewPage page, std::string_view address) {
  std::lock_guard lock(mutex_);
  // Each change is recorded as label, colon, then "empty" or the address. For example, label w
  // with NewPage::Empty gives "w: empty".
  page_changes_.push_back(std::string(label) + ": " +
                          (page == NewPage::Empty ? std::string("empty") : std::string(address)));
}

Status FakeAppHandle::forget_site_data() {
  std::lock_guard lock(mutex_);
  if (forget_error_) {
    // A failed forget is still recorded, under its own text, before the error is returned.
    page_changes_.emplace_back("site data not forgotten");
    return fail(*forget_error_);
  }
  page_changes_.emplace_back("site data forgotten");
  return {};
}

void FakeAppHandle::set_forget_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  forget_error_ = std::move(error);
}

std::vector<std::string> FakeAppHandle::page_changes() const {
  std::lock_guard lock(mutex_);
  return page_changes_;
}

std::vector<std::string> FakeAppHandle::close_requests() const {
  std::lock_guard lock(mutex_);
  return close_requests_;
}

std::vector<FakeAppHandle::Event> FakeAppHandle::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<FakeAppHandle::DialogCall> FakeAppHandle::dialog_calls() const {
  std::lock_guard lock(mutex_);
  return dialog_calls_;
}

bool FakeAppHandle::wait_for_events(std::string_view name, std::size_t count,
                                    std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Only events of this name count, and at least count of them are needed. The wait returns false
  // if the timeout passes first.
  return event_arrived_.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(
               std::count_if(events_.begin(), events_.end(),
                             [name](const Event& e) { return e.name == name; })) >= count;
  });
}

}  // namespace tessavaron::testing
