#pragma once

// Errors travel as values: a command or a module function answers either its result or an
// English error text, and no exception ever crosses a module boundary.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tessavaron {

struct Error {
  std::string message;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

// What MUST does with a failure that cannot happen: writes it to the error stream and aborts.
[[noreturn]] inline void must_failed(const std::string& error) noexcept {
  std::fprintf(stderr, "MUST failed: %s\n", error.c_str());
  std::abort();
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  [[nodiscard]] bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  // The value moved out, for TRY and MUST.
  T release_value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  [[nodiscard]] const std::string& error() const { return std::get<1>(state_).message; }
  // The error as a value, for handing it up unchanged: `return r.take_error();`.
  [[nodiscard]] Error take_error() { return std::move(std::get<1>(state_)); }

  // The same result with a caller's own error text in place of any failure, where the text the
  // caller's caller sees is fixed: `auto url = TRY(args.text("url").or_error("missing `url`"));`.
  [[nodiscard]] Result or_error(std::string message) && {
    if (ok()) {
      return std::move(*this);
    }
    return Error{std::move(message)};
  }
  // The value, or `fallback` for any failure: for inputs that may be left out or given wrongly.
  [[nodiscard]] T value_or(T fallback) && {
    return ok() ? std::move(value()) : std::move(fallback);
  }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT

  [[nodiscard]] bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] const std::string& error() const { return error_->message; }
  [[nodiscard]] Error take_error() { return std::move(*error_); }
  void release_value() && {}

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace tessavaron

// Hands a failure up. `auto x = TRY(f());` is the value of f's Result, or, when it failed, returns
// its error from the enclosing function (whose Result may hold another type); `TRY(g());` does the
// same for a Status. MUST is for a Result that cannot fail: a failure there is a bug, and it ends
// the program with the error. Both are GNU statement expressions, as Ladybird's TRY and MUST are;
// `__extension__` keeps -Wpedantic quiet about them.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TRY(expression)                                \
  __extension__({                                      \
    auto tessavaron_try_result_ = (expression);        \
    if (!tessavaron_try_result_) {                     \
      return tessavaron_try_result_.take_error();      \
    }                                                  \
    std::move(tessavaron_try_result_).release_value(); \
  })
#define MUST(expression)                                          \
  __extension__({                                                 \
    auto tessavaron_must_result_ = (expression);                  \
    if (!tessavaron_must_result_) {                               \
      ::tessavaron::must_failed(tessavaron_must_result_.error()); \
    }                                                             \
    std::move(tessavaron_must_result_).release_value();           \
  })
// NOLINTEND(bugprone-macro-parentheses)
