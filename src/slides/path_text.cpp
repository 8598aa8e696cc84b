/*
 * Text helpers for paths: the last name of a path split by slashes or backslashes, its extension
 * and whether that is html or htm, repair of bytes into UTF-8, and filesystem queries that never
 * fail. has_html_extension chains last_component and file_name_extension.
 */
#include "slides/path_text.hpp"

#include <sys/stat.h>

namespace tessavaron::slides {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::optional<std::string_view> last_component(std::string_view path) {
  // A drive such as "C:" is a prefix of the path, never its name.
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
    path.remove_prefix(2);
  }
  std::optional<std::string_view> last;
  std::size_t start = 0;
  // The loop also runs with start equal to size, so a trailing empty component is visited and
  // skipped: "a/b/" answers "b".
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) {
      ++end;
    }
    std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") {
      last = component;
    }
    start = end + 1;
  }
  // A final ".." names no file: "a/.." answers nothing, while "../a" answers "a". An empty path,
  // or one made only of separators, also answers nothing.
  if (last && *last == "..") {
    return std::nullopt;
  }
  return last;
}

std::optional<std::string_view> file_name_extension(std::string_view file_name) {
  if (file_name == "..") {
    return std::nullopt;
  }
  auto dot = file_name.rfind('.');
  // A leading dot is no extension, so ".html" has none; "a.tar.html" gives "html", and "a." gives
  // "", which matches nothing.
  if (dot == std::string_view::npos || dot == 0) {
    return std::nullopt;
  }
  return file_name.substr(dot + 1);
}

bool has_html_extension(std::string_view path) {
  auto name = last_component(path);
  if (!name) {
    return false;
  }
  auto extension = file_name_extension(*name);
  // The comparison is case sensitive, so "deck.HTML" does not count.
  return extension && (*extension == "html" || *extension == "htm");
}

std::string lossy_utf8(std::string_view bytes) {
  static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  while (i < bytes.size()) {
    unsigned char lead = byte(i);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // Allowed range of the second byte and the sequence length for each lead byte
    // (Unicode's table of well-formed UTF-8); later bytes are always 80..BF.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead == 0xE0) {
      length = 3, low = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
      length = 3;
    } else if (lead == 0xED) {
      length = 3, high = 0x9F;
    } else if (lead == 0xF0) {
      length = 4, low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      length = 4;
    } else if (lead == 0xF4) {
      length = 4, high = 0x8F;
    }
    // A lead byte with length 0 (80..C1 or F5..FF) leaves taken at 1, so that lone byte becomes
    // one replacement.
    std::size_t taken = 1;
    // Stops at the first byte that does not fit: for E2 82 41, taken reaches 2, so E2 82 becomes
    // one replacement and 41 is then copied as "A".
    while (length != 0 && taken < length && i + taken < bytes.size()) {
      unsigned char next = byte(i + taken);
      bool fits = taken == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
      if (!fits) {
        break;
      }
      ++taken;
    }
    if (length != 0 && taken == length) {
      out.append(bytes.substr(i, length));
    } else {
      // The longest start of a well-formed sequence becomes one replacement character.
      out.append(REPLACEMENT);
    }
    i += taken;
  }
  return out;
}

std::optional<std::uint64_t> modification_seconds(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  // A time before 1970 answers nothing, since the result is unsigned.
  if (info.st_mtim.tv_sec < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(info.st_mtim.tv_sec);
}

// Any error, such as denied permission, answers false, just as a missing path does.
bool path_exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

bool names_regular_file(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace tessavaron::slides
