#pragma once

// Whole-file reads and writes. Files of the per-user data folder are replaced atomically: the
// new content goes to a temporary file in the same folder, is flushed, and is renamed over the
// old one, so a reader or a crash never meets half a file.

#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace tessavaron {

// The file's bytes. The error text is the system's description (e.g. "No such file or
// directory", "Is a directory").
Result<std::string> read_file_bytes(const std::filesystem::path& path);

// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Writes the bytes to a temporary sibling and renames it over `path`. The error text is the
// system's description of the step that failed.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// The system's text for an errno value, as std::io errors print it ("No such file or directory
// (os error 2)").
std::string system_error_text(int error_number);

}  // namespace tessavaron
