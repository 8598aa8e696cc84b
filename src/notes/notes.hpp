#pragma once

// The speaker-notes operations behind the commands. A deck's notes come from its store file once
// one exists; until then from the deck's embedded notes blocks, else its sidecar file, which are
// copied into the store the first time they are read.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>

#include "lib/result.hpp"
#include "notes/slide_notes.hpp"

namespace tessavaron::notes {

// The deck's own notes: the embedded blocks if any give a note, else the sidecar file. The two
// are never merged.
std::optional<NoteMap> deck_own_notes(std::string_view deck_path);

Result<NoteMap> load_notes(std::string_view deck_path);
Status save_note(std::string_view deck_path, std::uint64_t slide_index, std::string_view text);
// Writes its log line to `log` first, whatever the outcome.
Result<NoteMap> reload_sidecar_notes(std::string_view deck_path, std::ostream& log);
bool has_sidecar_notes(std::string_view deck_path);

}  // namespace tessavaron::notes
