#pragma once

// The notes store: one JSON file per deck in the data folder's "notes" folder, holding the notes
// as the user last edited them.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "lib/file_io.hpp"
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

// A store file's text as its pieces: the JSON text of `file_path` and of each slide's member
// (`"key": "note"`), each encoded once. A save of one slide encodes that slide alone and writes
// the others' pieces as they were, however large they are.
struct NotesFileText {
  std::string file_path;
  std::map<std::string, std::string> members;

  explicit NotesFileText(const NotesFile& file);
  void set_file_path(std::string_view path);
  // Sets the slide's note; an empty text removes the slide.
  void set_note(const std::string& key, std::string_view text);
};

// The store file's text: `file_path` then `slides`, pretty-printed.
std::string notes_file_text(const NotesFile& file);

// Creates the notes folder and replaces the deck's store file whole.
Status write_notes_file(const std::filesystem::path& path, const NotesFile& file);
// When `written` is given, it is left holding the new file open (also once it is renamed into
// place), so that the caller can later tell that file from any other at the path.
Status write_notes_file(const std::filesystem::path& path, const NotesFileText& text,
                        FileDescriptor* written = nullptr);

}  // namespace tessavaron::notes
