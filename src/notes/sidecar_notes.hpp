#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "notes/slide_notes.hpp"

namespace tessavaron::notes {

// The sidecar file beside a deck: its last path component replaced by "{stem}.notes.json", the
// stem being the file name without its last extension ("talk.html" -> "talk.notes.json",
// "my.talk.htm" -> "my.talk.notes.json", ".hidden" -> ".hidden.notes.json"). A path without a
// file name (a root, or one ending in "..") gets ".notes.json" added as a component.
std::string sidecar_notes_path(std::string_view deck_path);

// A sidecar's text in either shape: an object of SlideNotes (each made into one note text) or,
// failing that, an object of note texts. Nothing when neither shape gives at least one note.
std::optional<NoteMap> read_sidecar_notes_from_text(std::string_view text);

// The deck's sidecar file read as above; a missing file or one that is not UTF-8 gives nothing.
std::optional<NoteMap> read_sidecar_notes(std::string_view deck_path);

}  // namespace tessavaron::notes
