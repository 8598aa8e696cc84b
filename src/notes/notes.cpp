#include "notes/notes.hpp"

#include <ostream>
#include <string>
#include <system_error>

#include "lib/deck_key.hpp"
#include "lib/file_io.hpp"
#include "notes/debug_quote.hpp"
#include "notes/embedded_notes.hpp"
#include "notes/notes_store.hpp"
#include "notes/sidecar_notes.hpp"

namespace tessavaron::notes {
namespace {

// "Exists" is whatever the file system can report metadata for: a folder at the store's path
// counts, and then fails to read rather than being taken for a missing store.
bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

Status store_notes(std::string_view deck_path, const NoteMap& notes) {
  auto store = TRY(notes_store_path(deck_key(deck_path)));
  return write_notes_file(store, NotesFile{std::string(deck_path), notes});
}

}  // namespace

std::optional<NoteMap> deck_own_notes(std::string_view deck_path) {
  if (auto embedded = extract_embedded_notes(std::filesystem::path(deck_path))) {
    return embedded;
  }
  return read_sidecar_notes(deck_path);
}

Result<NoteMap> load_notes(std::string_view deck_path) {
  auto store = TRY(notes_store_path(deck_key(deck_path)));
  if (path_exists(store)) {
    auto file = TRY(read_notes_file(store));
    return std::move(file.slides);
  }
  auto own = deck_own_notes(deck_path);
  if (!own) {
    return NoteMap{};
  }
  TRY(store_notes(deck_path, *own));
  return std::move(*own);
}

Status save_note(std::string_view deck_path, std::uint64_t slide_index, std::string_view text) {
  auto store = TRY(notes_store_path(deck_key(deck_path)));
  std::error_code error;
  std::filesystem::create_directories(store.parent_path(), error);
  if (error) {
    return fail("Failed to create notes directory: " + system_error_text(error.value()));
  }

  NotesFile file{std::string(deck_path), {}};
  if (path_exists(store)) {
    auto existing = TRY(read_notes_file(store));
    file = std::move(existing);
  }
  const std::string key = std::to_string(slide_index);
  if (text.empty()) {
    file.slides.erase(key);
  } else {
    file.slides[key] = std::string(text);
  }
  file.file_path = std::string(deck_path);
  return write_notes_file(store, file);
}

Result<NoteMap> reload_sidecar_notes(std::string_view deck_path, std::ostream& log) {
  log << "[notes] reload_sidecar_notes file_path=" << debug_quote(deck_path) << '\n' << std::flush;
  auto own = deck_own_notes(deck_path);
  if (!own) {
    return fail("No embedded or sidecar notes found");
  }
  TRY(store_notes(deck_path, *own));
  return std::move(*own);
}

bool has_sidecar_notes(std::string_view deck_path) {
  if (extract_embedded_notes(std::filesystem::path(deck_path))) {
    return true;
  }
  return path_exists(sidecar_notes_path(deck_path));
}

}  // namespace tessavaron::notes
