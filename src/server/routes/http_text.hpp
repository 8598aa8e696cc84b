#pragma once

// Small text steps of HTTP header values.

#include <string_view>

namespace tessavaron::server {

// The value without the blanks (spaces and tabs) around it, HTTP's optional white space.
constexpr std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace tessavaron::server
