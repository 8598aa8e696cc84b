#pragma once

// The notes a deck brings along for one slide (embedded blocks and sidecar files), and the one
// note text made from them.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/json.hpp"

namespace tessavaron::notes {

// Slide key ("0", "1", ...; sidecar keys as they stand) to note text. Ordered only so that the
// files we write come out the same each time; nobody relies on the order.
using NoteMap = std::map<std::string, std::string>;

struct SlideNotes {
  std::optional<std::string> title;
  std::optional<std::string> script;
  std::optional<std::vector<std::string>> notes;
};

// Reads one SlideNotes object. A missing key and null both mean absent; a value of another type
// (or anything but an object) makes the whole value invalid.
std::optional<SlideNotes> read_slide_notes(const json::Json& value);

// "**title**", the script and the "- item" lines, each only when present and not empty, joined by
// a blank line. Nothing when no part is present.
std::optional<std::string> format_slide_notes(const SlideNotes& notes);

// A note map as the JSON object the commands reply with and the store holds.
json::OrderedJson note_map_json(const NoteMap& notes);

}  // namespace tessavaron::notes
