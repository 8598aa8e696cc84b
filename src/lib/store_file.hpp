#pragma once

// Reading one of the program's own files in the per-user data folder: its text, then what `parse`
// makes of it, with errors that say which step failed ("Failed to read <what>: …", "Failed to
// parse <what>: …").

#include <filesystem>
#include <string>
#include <string_view>

#include "lib/file_io.hpp"
#include "lib/result.hpp"

namespace tessavaron {

template <class Parse>
auto read_store_file(const std::filesystem::path& path, std::string_view what, Parse&& parse)
    -> decltype(parse(std::string_view())) {
  auto text = read_text_file(path);
  if (!text) {
    return fail("Failed to read " + std::string(what) + ": " + text.error());
  }
  auto parsed = parse(std::string_view(*text));
  if (!parsed) {
    return fail("Failed to parse " + std::string(what) + ": " + parsed.error());
  }
  return parsed;
}

}  // namespace tessavaron
