#pragma once

// The body of a GTK or WebKit callback runs through `guarded`: an exception must never unwind
// into GTK's C frames (that ends the program), so one that escapes the body is caught here,
// logged with the callback's name, and the callback answers its fallback.

#include <exception>
#include <iostream>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tessavaron::shell {

inline void log_escaped_exception(const char* where, const char* what) noexcept {
  try {
    std::cerr << "[shell] " << where << ": " << what << '\n' << std::flush;
  } catch (...) {  // NOLINT(bugprone-empty-catch): nothing is left to tell
  }
}

template <class Fn, class R = std::invoke_result_t<Fn&>>
R guarded(const char* where, R fallback, Fn&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& error) {
    log_escaped_exception(where, error.what());
  } catch (...) {
    log_escaped_exception(where, "unknown exception");
  }
  return fallback;
}

template <class Fn>
void guarded(const char* where, Fn&& body) noexcept {
  try {
    body();
  } catch (const std::exception& error) {
    log_escaped_exception(where, error.what());
  } catch (...) {
    log_escaped_exception(where, "unknown exception");
  }
}

// For a callback that holds something it must still settle (a page's call, a scheme request):
// what escaped the body is logged and handed to `settle`, which answers with it as an error.
// `settle` runs guarded too, so a second throw ends there.
template <class Fn, class Settle>
void guarded_settling(const char* where, Fn&& body, Settle&& settle) noexcept {
  try {
    body();
  } catch (const std::exception& error) {
    log_escaped_exception(where, error.what());
    guarded(where, [&] { settle(std::string_view(error.what())); });
  } catch (...) {
    log_escaped_exception(where, "unknown exception");
    guarded(where, [&] { settle(std::string_view("unknown exception")); });
  }
}

}  // namespace tessavaron::shell
