#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "notes/slide_notes.hpp"

namespace tessavaron::notes {

// The notes blocks of a deck's text: `script` elements whose opening tag holds "slide-notes" (in
// any letter case), each a SlideNotes object, keyed by the last `data-slide="N"` in a tag before
// the block or else by the block's position among the notes blocks. The markup is read as a
// browser reads it: a block or an attribute in a comment or in another script's text is none.
// Nothing when no block gives a note.
std::optional<NoteMap> extract_embedded_notes_from_text(std::string_view deck_text);

// The same for the deck file; a file that cannot be read as UTF-8 text gives nothing.
std::optional<NoteMap> extract_embedded_notes(const std::filesystem::path& deck_path);

}  // namespace tessavaron::notes
