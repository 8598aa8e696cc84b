#pragma once

// The speaker-notes operations behind the commands. A deck's notes come from its store file once
// one exists; until then from the deck's embedded notes blocks, else its sidecar file, which are
// copied into the store the first time they are read.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "lib/result.hpp"
#include "notes/notes_store.hpp"
#include "notes/slide_notes.hpp"

namespace tessavaron::notes {

// The deck's own notes: the embedded blocks if any give a note, else the sidecar file. The two
// are never merged.
std::optional<NoteMap> deck_own_notes(std::string_view deck_path);

bool has_sidecar_notes(std::string_view deck_path);

// The notes commands over the store files. It keeps the text of the store it read or wrote last,
// with the file's identity at that moment: a save that finds that file as it left it neither
// reads nor parses it again, and encodes only the slide it changes, so that one-line saves beside
// a huge note stay quick. Any other file (changed by another program, replaced, gone) is read
// afresh. One at a time: the commands run on one thread, and a lock keeps any other caller out.
class NotesStore {
 public:
  NotesStore();
  ~NotesStore();
  NotesStore(const NotesStore&) = delete;
  NotesStore& operator=(const NotesStore&) = delete;

  Result<NoteMap> load(std::string_view deck_path);
  Status save(std::string_view deck_path, std::uint64_t slide_index, std::string_view text);
  // Writes its log line to `log` first, whatever the outcome.
  Result<NoteMap> reload(std::string_view deck_path, std::ostream& log);

 private:
  struct Kept;
  // Writes the store and keeps its text; a failed write keeps nothing.
  Status write(const std::filesystem::path& store, NotesFileText text);
  Status store_notes(std::string_view deck_path, const NoteMap& notes);

  std::mutex mutex_;
  std::unique_ptr<Kept> kept_;
};

}  // namespace tessavaron::notes
