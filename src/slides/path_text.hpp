#pragma once

// Text rules the library applies to paths it is given as text. Deck paths come from the
// front-end and may be Windows paths or URLs, so both "\" and "/" separate components here, and
// a leading drive ("C:") is a prefix, not a name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessavaron::slides {

// The last component of the path, trailing separators and "." components ignored; nullopt when
// there is none (empty, a root such as "/" or "C:\", or a path ending in "..").
std::optional<std::string_view> last_component(std::string_view path);

// The part of a file name after its last "."; nullopt when it has no "." or begins with its only
// ".". ".html" has none; "..html" has "html".
std::optional<std::string_view> file_name_extension(std::string_view file_name);

// Whether the path's last component ends in ".html" or ".htm" exactly (lower case).
bool has_html_extension(std::string_view path);

// The bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
inline std::string lossy_text(const std::filesystem::path& path) {
  return lossy_utf8(path.native());
}

// The file's modification time (links followed) in whole seconds since 1970; nullopt when the
// metadata cannot be read or the time lies before 1970.
std::optional<std::uint64_t> modification_seconds(const std::filesystem::path& path);

// The file system can report metadata for the path (links followed).
bool path_exists(const std::filesystem::path& path);
bool is_folder(const std::filesystem::path& path);
bool names_regular_file(const std::filesystem::path& path);

}  // namespace tessavaron::slides
