/*
 * Reads and writes a deck's notes store, a JSON file named by its key in the notes folder under
 * config_dir(). Parsing goes through read_deck_record with the two-field shape, and every slide's
 * value must be text. Writing goes the other way through NotesFileText, whose pieces are each
 * JSON-encoded once. write_pieces lays those pieces out in the pretty-printed form, and both
 * notes_file_text and write_notes_file are built on it; the latter gathers the pieces into an
 * atomic replacement of the file.
 */
#include "notes/notes_store.hpp"

#include <fcntl.h>

#include <system_error>

#include "lib/data_dir.hpp"
#include "lib/file_io.hpp"
#include "lib/json.hpp"
#include "lib/store_file.hpp"

namespace tessavaron::notes {
namespace {

constexpr std::string_view FIELDS[] = {"file_path", "slides"};
constexpr json::RecordReader::Shape NOTES_FILE_SHAPE{"NotesFile", FIELDS};

}  // namespace

Result<std::filesystem::path> notes_dir() {
  auto data = TRY(config_dir());
  return data / "notes";
}

Result<std::filesystem::path> notes_store_path(std::string_view key) {
  auto folder = TRY(notes_dir());
  return folder / (std::string(key) + ".json");
}

Result<NotesFile> parse_notes_file(std::string_view text) {
  NotesFile file;
  // Each member of `slides` reaches the callback. A note that is not text fails the parse: a
  // number under key "3" gives the reader's cause plus " for slide `3` of field `slides`".
  file.file_path = TRY(read_deck_record(
      text, NOTES_FILE_SHAPE, [&](const std::string& key, const json::Json& value) -> Status {
        auto note = json::as_text(value);
        if (!note) {
          return fail(note.error() + " for slide `" + key + "` of field `slides`");
        }
        file.slides[key] = std::move(*note);
        return {};
      }));
  return file;
}

Result<NotesFile> read_notes_file(const std::filesystem::path& path) {
  return read_store_file(path, "notes file", parse_notes_file);
}

namespace {
std::string member_text(std::string_view key, std::string_view note) {
  std::string member = json::quoted(key);
  member += ": ";
  member += json::quoted(note);
  return member;
}
}  // namespace

NotesFileText::NotesFileText(const NotesFile& file) : file_path(json::quoted(file.file_path)) {
  // Every note as it stands, an empty one (a sidecar may bring it) included.
  for (const auto& [key, note] : file.slides) {
    members.emplace(key, member_text(key, note));
  }
}

void NotesFileText::set_file_path(std::string_view path) { file_path = json::quoted(path); }

// An empty text drops the slide from the file, while the constructor keeps any empty notes it is
// given.
void NotesFileText::set_note(const std::string& key, std::string_view text) {
  if (text.empty()) {
    members.erase(key);
  } else {
    members.insert_or_assign(key, member_text(key, text));
  }
}

namespace {

// Hands the file's text to `write` piece by piece, exactly as the pretty printer writes the
// object: two-space indentation, `file_path` first, an empty map as "{}".
template <class Write>
Status write_pieces(const NotesFileText& text, Write&& write) {
  TRY(write("{\n  \"file_path\": "));
  TRY(write(text.file_path));
  if (text.members.empty()) {
    return write(",\n  \"slides\": {}\n}");
  }
  TRY(write(",\n  \"slides\": {"));
  const char* separator = "\n    ";
  // Members come out in the map's string order, so slide "10" is written before "2". The separator
  // puts a comma only between members.
  for (const auto& [key, member] : text.members) {
    TRY(write(separator));
    TRY(write(member));
    separator = ",\n    ";
  }
  return write("\n  }\n}");
}

}  // namespace

std::string notes_file_text(const NotesFile& file) {
  std::string out;
  // The collecting callback never fails, so write_pieces cannot fail here either.
  MUST(write_pieces(NotesFileText(file), [&out](std::string_view piece) -> Status {
    out += piece;
    return {};
  }));
  return out;
}

Status write_notes_file(const std::filesystem::path& path, const NotesFile& file) {
  return write_notes_file(path, NotesFileText(file));
}

Status write_notes_file(const std::filesystem::path& path, const NotesFileText& text,
                        FileDescriptor* written) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) {
    return fail("Failed to create notes directory: " + system_error_text(error.value()));
  }
  auto stored = write_file_atomic_with(path, [&text, written](int descriptor) -> Status {
    // The caller gets its own close-on-exec duplicate; if fcntl fails, it gets -1.
    if (written != nullptr) {
      *written = FileDescriptor(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    }
    // Small pieces are gathered, so that a deck of many short notes is not one system call each;
    // a large one goes straight from where it is held.
    constexpr std::size_t GATHER = 1 << 20;
    std::string gathered;
    const auto flush = [&]() -> Status {
      auto flushed = write_all_to(descriptor, gathered);
      gathered.clear();
      return flushed;
    };
    TRY(write_pieces(text, [&](std::string_view piece) -> Status {
      // With GATHER at 1 MiB, 900 KiB held plus a 200 KiB piece flushes the 900 KiB first. A 3 MiB
      // piece flushes whatever is held and is then written directly, so the bytes keep their
      // order.
      if (gathered.size() + piece.size() > GATHER) {
        TRY(flush());
      }
      if (piece.size() > GATHER) {
        return write_all_to(descriptor, piece);
      }
      gathered += piece;
      return {};
    }));
    // Writes whatever is still held after the last piece.
    return flush();
  });
  if (!stored) {
    // After a failed write the caller holds no descriptor, so nothing is later taken to describe
    // the file at the path.
    if (written != nullptr) {
      *written = FileDescriptor(-1);
    }
    return fail("Failed to write notes file: " + stored.error());
  }
  return {};
}

}  // namespace tessavaron::notes
