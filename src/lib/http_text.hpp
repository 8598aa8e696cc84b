#pragma once

// Reading the values of HTTP header lines, which the server (Range, the fields of a multipart
// form) and the HTTP client (a response's Content-Type) both do.

#include <string_view>

namespace tessavaron {

// The value without the blanks around it: HTTP's optional white space, spaces and tabs.
constexpr std::string_view trim_blanks(std::string_view text) {
  const auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && is_blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace tessavaron
