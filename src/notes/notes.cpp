#include "notes/notes.hpp"

#include <fcntl.h>
#include <sys/stat.h>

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

// What tells one state of a file from another. The store is replaced by a rename, so each write
// makes a new file; the kept one is held open, so that its inode number is never given to another
// file meanwhile. A change in place by another program moves its size or times.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileStamp of(const struct stat& info) {
    return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
  }
  friend bool operator==(const FileStamp& a, const FileStamp& b) {
    const auto same = [](const timespec& x, const timespec& y) {
      return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
    };
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           same(a.modified, b.modified) && same(a.changed, b.changed);
  }
};

std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return FileStamp::of(info);
}

std::optional<FileStamp> stamp_of(const FileDescriptor& file) {
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
    return std::nullopt;
  }
  return FileStamp::of(info);
}

}  // namespace

struct NotesStore::Kept {
  std::filesystem::path store;
  FileDescriptor file;
  FileStamp stamp;
  NotesFileText text;

  // Whether the store at the path is still the file this text was taken from.
  bool describes(const std::filesystem::path& path) const {
    return path == store && stamp_of(path) == stamp;
  }
};

NotesStore::NotesStore() = default;
NotesStore::~NotesStore() = default;

Status NotesStore::write(const std::filesystem::path& store, NotesFileText text) {
  kept_.reset();
  FileDescriptor written(-1);
  TRY(write_notes_file(store, text, &written));
  if (auto stamp = stamp_of(written)) {
    kept_ = std::make_unique<Kept>(Kept{store, std::move(written), *stamp, std::move(text)});
  }
  return {};
}

Status NotesStore::store_notes(std::string_view deck_path, const NoteMap& notes) {
  auto store = TRY(notes_store_path(deck_key(deck_path)));
  return write(store, NotesFileText(NotesFile{std::string(deck_path), notes}));
}

std::optional<NoteMap> deck_own_notes(std::string_view deck_path) {
  if (auto embedded = extract_embedded_notes(std::filesystem::path(deck_path))) {
    return embedded;
  }
  return read_sidecar_notes(deck_path);
}

Result<NoteMap> NotesStore::load(std::string_view deck_path) {
  std::lock_guard lock(mutex_);
  auto store = TRY(notes_store_path(deck_key(deck_path)));
  if (path_exists(store)) {
    // Opened before it is read: should the file change meanwhile, the text kept does not
    // describe the file held, and the next save reads the store afresh.
    FileDescriptor held(::open(store.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    const auto stamp = stamp_of(held);
    auto file = TRY(read_notes_file(store));
    kept_.reset();
    if (stamp) {
      kept_ = std::make_unique<Kept>(Kept{store, std::move(held), *stamp, NotesFileText(file)});
    }
    return std::move(file.slides);
  }
  auto own = deck_own_notes(deck_path);
  if (!own) {
    return NoteMap{};
  }
  TRY(store_notes(deck_path, *own));
  return std::move(*own);
}

Status NotesStore::save(std::string_view deck_path, std::uint64_t slide_index,
                        std::string_view text) {
  std::lock_guard lock(mutex_);
  auto store = TRY(notes_store_path(deck_key(deck_path)));
  std::error_code error;
  std::filesystem::create_directories(store.parent_path(), error);
  if (error) {
    return fail("Failed to create notes directory: " + system_error_text(error.value()));
  }

  std::optional<NotesFileText> file;
  if (kept_ && kept_->describes(store)) {
    file = std::move(kept_->text);
  } else if (path_exists(store)) {
    file.emplace(TRY(read_notes_file(store)));
  } else {
    file.emplace(NotesFile{std::string(deck_path), {}});
  }
  kept_.reset();
  file->set_note(std::to_string(slide_index), text);
  file->set_file_path(deck_path);
  return write(store, std::move(*file));
}

Result<NoteMap> NotesStore::reload(std::string_view deck_path, std::ostream& log) {
  std::lock_guard lock(mutex_);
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
