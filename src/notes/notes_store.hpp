#pragma once

// The notes store: one JSON file per deck in the data folder's "notes" folder, holding the notes
// as the user last edited them.

#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.hpp"
#include "notes/slide_notes.hpp"

namespace tessavaron::notes {

struct NotesFile {
  std::string file_path;
  NoteMap slides;
};

// The data folder's "notes" folder; not created here.
Result<std::filesystem::path> notes_dir();

// The store file of a deck key: "{key}.json" in the notes folder.
Result<std::filesystem::path> notes_store_path(std::string_view key);

// Reads a store file ("Failed to read notes file: ...", "Failed to parse notes file: ...").
Result<NotesFile> read_notes_file(const std::filesystem::path& path);

// Parses a store file's text; the error is the reader's cause alone.
Result<NotesFile> parse_notes_file(std::string_view text);

// The store file's text: `file_path` then `slides`, pretty-printed.
std::string notes_file_text(const NotesFile& file);

// Creates the notes folder and replaces the deck's store file whole.
Status write_notes_file(const std::filesystem::path& path, const NotesFile& file);

}  // namespace tessavaron::notes
