#include "slides/sample_copy.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "lib/data_dir.hpp"
#include "lib/file_io.hpp"
#include "slides/folder_entries.hpp"
#include "slides/path_text.hpp"

namespace tessavaron::slides {
namespace fs = std::filesystem;
namespace {

// Where the server stores the picture of a filled slot: beside the deck, made when missing.
constexpr const char* ASSETS_DIR = "assets";

// Folders below the sample's own that are copied; the samples folder holds a few files.
constexpr int COPY_DEPTH_LIMIT = 8;

std::string copy_failure(const std::string& cause) { return "Failed to copy sample: " + cause; }

// Written afresh rather than with fs::copy_file, which would carry the package's read-only
// permission bits over to the copy.
Status copy_file_bytes(const fs::path& from, const fs::path& to) {
  auto bytes = TRY(read_file_bytes(from));
  return write_file_atomic(to, bytes);
}

// Also when its metadata cannot be read: whatever lies there is left alone.
bool names_anything(const fs::path& path) {
  std::error_code ignored;
  return fs::symlink_status(path, ignored).type() != fs::file_type::not_found;
}

// Copies into `to` what it lacks of `from`, passing over every entry that cannot be read or
// written. Links to folders are not followed, so a link loop ends nothing and copies nothing.
void copy_missing(const fs::path& from, const fs::path& to, const fs::path& skipped, int depth) {
  for (const auto& name : folder_entry_names(from)) {
    if (name == skipped) {
      continue;
    }
    const fs::path source = from / name;
    const fs::path target = to / name;
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(source, error))) {
      if (depth < COPY_DEPTH_LIMIT && (fs::create_directory(target, error) || is_folder(target))) {
        copy_missing(source, target, {}, depth + 1);
      }
      continue;
    }
    if (names_regular_file(source) && !names_anything(target)) {
      (void)copy_file_bytes(source, target);
    }
  }
}

}  // namespace

bool sample_needs_copy(const fs::path& folder, const fs::path& installed) {
  std::error_code error;
  if (!installed.empty() && fs::equivalent(folder, installed, error)) {
    return true;
  }
  const fs::path assets = folder / ASSETS_DIR;
  const fs::path& written = is_folder(assets) ? assets : folder;
  return ::faccessat(AT_FDCWD, written.c_str(), W_OK, AT_EACCESS) != 0;
}

Result<fs::path> copy_sample(const fs::path& sample) {
  const fs::path folder = TRY(config_dir()) / SAMPLE_COPY_DIR;
  const fs::path copy = folder / sample.filename();
  std::error_code error;
  const fs::file_time_type sample_time = fs::last_write_time(sample, error);
  if (error) {
    return fail(copy_failure(system_error_text(error.value())));
  }
  if (names_regular_file(copy)) {
    const fs::file_time_type copy_time = fs::last_write_time(copy, error);
    if (!error && copy_time >= sample_time) {
      return copy;
    }
  }
  fs::create_directories(folder, error);
  if (error) {
    return fail(copy_failure(system_error_text(error.value())));
  }
  copy_missing(sample.parent_path(), folder, sample.filename(), 0);
  // The deck last: until it is in place, the next call copies again.
  auto copied = copy_file_bytes(sample, copy);
  if (!copied) {
    return fail(copy_failure(copied.error()));
  }
  // The sample's own time, not the time of copying: an update's sample, built before the copy
  // was made, still counts as newer than the copy.
  fs::last_write_time(copy, sample_time, error);
  return copy;
}

}  // namespace tessavaron::slides
