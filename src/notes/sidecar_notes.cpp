/*
 * Finds and reads a deck's sidecar notes file. sidecar_notes_path works out the file beside the
 * deck from the path text alone, without touching the file system. read_sidecar_notes reads that
 * file, and its text is parsed once as strict JSON. The result is tried first as an object of
 * SlideNotes and, only if that gives nothing, as an object of plain note strings.
 */
#include "notes/sidecar_notes.hpp"

#include "lib/file_io.hpp"
#include "lib/json.hpp"

namespace tessavaron::notes {
namespace {

constexpr std::string_view SIDECAR_ENDING = ".notes.json";

// The file name's stem: the part before the last "."; the whole name when it has no "." or only
// a leading one.
std::string_view file_stem(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return name;
  }
  return name.substr(0, dot);
}

std::optional<NoteMap> structured_shape(const json::Json& value) {
  if (!value.is_object()) {
    return std::nullopt;
  }
  NoteMap notes;
  for (auto it = value.begin(); it != value.end(); ++it) {
    auto slide_notes = read_slide_notes(it.value());
    // A string entry is not an object, so a plain sidecar fails here and falls through to
    // plain_shape.
    if (!slide_notes) {
      return std::nullopt;
    }
    if (auto note = format_slide_notes(*slide_notes)) {
      notes[it.key()] = std::move(*note);
    }
  }
  // Entries whose parts are all empty are dropped. If no note remains, the plain shape is tried,
  // and it refuses any object entry.
  if (notes.empty()) {
    return std::nullopt;
  }
  return notes;
}

std::optional<NoteMap> plain_shape(const json::Json& value) {
  // An empty object gives nothing in either shape.
  if (!value.is_object() || value.empty()) {
    return std::nullopt;
  }
  NoteMap notes;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (!it.value().is_string()) {
      return std::nullopt;
    }
    notes[it.key()] = it.value().get<std::string>();
  }
  return notes;
}

}  // namespace

std::string sidecar_notes_path(std::string_view deck_path) {
  // Trailing separators and "." components name no file of their own; the last real component
  // is the deck's file name.
  std::string_view trimmed = deck_path;
  // Repeats until a round changes nothing: "a/talk.html//./" loses "//." to "a/talk.html/" and
  // then its "/", leaving "a/talk.html".
  for (;;) {
    const std::size_t before = trimmed.size();
    // Keeping at least one character leaves a root "/" as it is.
    while (trimmed.size() > 1 && trimmed.back() == '/') {
      trimmed.remove_suffix(1);
    }
    if (trimmed.size() > 2 && trimmed.ends_with("/.")) {
      trimmed.remove_suffix(2);
    }
    if (trimmed.size() == before) {
      break;
    }
  }
  const std::size_t slash = trimmed.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  // "/" leaves an empty name and gives "/.notes.json"; "a/.." gives "a/../.notes.json".
  if (name.empty() || name == "." || name == "..") {
    std::string path(deck_path);
    if (!path.empty() && path.back() != '/') {
      path += '/';
    }
    return path + std::string(SIDECAR_ENDING);
  }
  const std::string_view folder =
      slash == std::string_view::npos ? std::string_view() : trimmed.substr(0, slash + 1);
  return std::string(folder) + std::string(file_stem(name)) + std::string(SIDECAR_ENDING);
}

std::optional<NoteMap> read_sidecar_notes_from_text(std::string_view text) {
  auto value = json::parse_strict(text);
  if (!value) {
    return std::nullopt;
  }
  if (auto notes = structured_shape(*value)) {
    return notes;
  }
  return plain_shape(*value);
}

std::optional<NoteMap> read_sidecar_notes(std::string_view deck_path) {
  auto text = read_text_file(sidecar_notes_path(deck_path));
  if (!text) {
    return std::nullopt;
  }
  return read_sidecar_notes_from_text(*text);
}

}  // namespace tessavaron::notes
