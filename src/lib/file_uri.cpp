#include "lib/file_uri.hpp"

#include "lib/text.hpp"

namespace tessavaron {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_alphanumeric(char c) { return is_ascii_alpha(c) || (c >= '0' && c <= '9'); }

bool is_unreserved(char c) {
  return is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

// A DNS name: labels of ASCII letters, digits and "-", none starting or ending with "-", the last
// one starting with a letter (so no bare IP address), a final "." allowed; no escapes. The empty
// name is valid.
bool is_valid_host_name(std::string_view host) {
  if (host.empty()) {
    return true;
  }
  std::size_t at = 0;
  for (;;) {
    if (at == host.size() || !is_ascii_alphanumeric(host[at])) {
      return false;
    }
    const char first = host[at];
    std::size_t end = at + 1;
    while (end < host.size() && (is_ascii_alphanumeric(host[end]) || host[end] == '-')) {
      ++end;
    }
    if (host[end - 1] == '-') {
      return false;
    }
    if (end == host.size() || (host[end] == '.' && end + 1 == host.size())) {
      return is_ascii_alpha(first);
    }
    if (host[end] != '.') {
      return false;
    }
    at = end + 1;
  }
}

std::optional<std::string> percent_decoded_path(std::string_view escaped) {
  std::string path;
  path.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    char c = escaped[i];
    if (c == '%') {
      if (i + 2 >= escaped.size()) {
        return std::nullopt;
      }
      const int high = hex_digit_value(escaped[i + 1]);
      const int low = hex_digit_value(escaped[i + 2]);
      if (high < 0 || low < 0) {
        return std::nullopt;
      }
      c = static_cast<char>(high * 16 + low);
      // An escaped "/" would merge two names into one, and no name holds a NUL.
      if (c == '/' || c == '\0') {
        return std::nullopt;
      }
      i += 2;
    } else if (c == '\0') {
      return std::nullopt;
    }
    path.push_back(c);
  }
  return path;
}

}  // namespace

std::string file_uri(std::string_view path) {
  static constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (char c : path) {
    if (is_unreserved(c)) {
      uri.push_back(c);
    } else {
      const auto byte = static_cast<unsigned char>(c);
      uri.push_back('%');
      uri.push_back(HEX_DIGITS[byte >> 4]);
      uri.push_back(HEX_DIGITS[byte & 0x0F]);
    }
  }
  return uri;
}

std::optional<std::string> path_of_file_uri(std::string_view uri) {
  constexpr std::string_view SCHEME = "file:";
  if (uri.size() < SCHEME.size() ||
      !ascii_equals_ignoring_case(uri.substr(0, SCHEME.size()), SCHEME)) {
    return std::nullopt;
  }
  std::string_view rest = uri.substr(SCHEME.size());
  // A fragment names a part of a document, not a file.
  if (rest.find('#') != std::string_view::npos) {
    return std::nullopt;
  }
  if (rest.starts_with("//") && !rest.starts_with("///")) {
    const std::size_t slash = rest.find('/', 2);
    if (slash == std::string_view::npos || !is_valid_host_name(rest.substr(2, slash - 2))) {
      return std::nullopt;
    }
    rest.remove_prefix(slash);
  } else if (rest.starts_with("///")) {
    rest.remove_prefix(2);
  }
  if (!rest.starts_with('/')) {
    return std::nullopt;
  }
  return percent_decoded_path(rest);
}

}  // namespace tessavaron
