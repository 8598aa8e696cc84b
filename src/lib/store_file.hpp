#pragma once

// Reading one of the program's own files in the per-user data folder: its text, then what `parse`
// makes of it, with errors that say which step failed ("Failed to read <what>: …", "Failed to
// parse <what>: …").

#include <filesystem>
#include <string>
#include <string_view>

#include "lib/file_io.hpp"
#include "lib/json.hpp"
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

// One deck's record in such a file, parsed from `text` by `shape`: answers its `file_path`, and
// hands each entry of its `slides` map to `add_slide(key, value)`, whose failure (a Status) ends
// the reading and comes back unchanged.
template <class AddSlide>
Result<std::string> read_deck_record(std::string_view text, const json::RecordReader::Shape& shape,
                                     AddSlide&& add_slide) {
  auto value = TRY(json::parse_strict(text));
  auto reader = TRY(json::RecordReader::open(value, shape));
  auto file_path = TRY(reader.text("file_path"));
  auto slides = TRY(reader.value("slides"));
  if (!slides->is_object()) {
    return fail("invalid type: " + json::describe_unexpected(*slides) +
                ", expected a map for field `slides`");
  }
  for (auto it = slides->begin(); it != slides->end(); ++it) {
    TRY(add_slide(it.key(), it.value()));
  }
  return file_path;
}

}  // namespace tessavaron
