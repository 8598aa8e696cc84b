#include "slides/sample_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "deck/assets_folder.hpp"
#include "lib/data_dir.hpp"
#include "lib/file_io.hpp"
#include "lib/folder_io.hpp"
#include "slides/folder_entries.hpp"
#include "slides/path_text.hpp"

namespace tessavaron::slides {
namespace fs = std::filesystem;
namespace {

// Folders below the sample's own that are copied; the samples folder holds a few files.
constexpr int COPY_DEPTH_LIMIT = 8;

std::string copy_failure(const std::string& cause) { return "Failed to copy sample: " + cause; }

// Written afresh rather than with fs::copy_file, which would carry the package's read-only
// permission bits over to the copy.
Status copy_file_bytes(const fs::path& from, int folder, const std::string& name) {
  auto bytes = TRY(read_file_bytes(from));
  return write_file_atomic_in(folder, name, bytes);
}

// The entry's own status, a link's included: also when it cannot be read, whatever lies there is
// left alone.
bool names_anything_in(int folder, const std::string& name) {
  struct stat info {};
  return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

bool is_earlier(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Copies into the open folder `to` what it lacks of `from`, passing over every entry that cannot
// be read or written. Every step names its entry relative to an open folder of the copy, and a
// link there is never followed: no picture is copied into wherever one leads. Links to folders
// beside the sample are not followed either, so a link loop ends nothing and copies nothing.
void copy_missing(const fs::path& from, int to, const fs::path& skipped, int depth) {
  for (const auto& name : folder_entry_names(from)) {
    if (name == skipped) {
      continue;
    }
    const fs::path source = from / name;
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(source, error))) {
      if (depth < COPY_DEPTH_LIMIT) {
        if (auto target = open_folder_in(to, name.string(), MissingFolder::Create)) {
          copy_missing(source, target->get(), {}, depth + 1);
        }
      }
      continue;
    }
    if (names_regular_file(source) && !names_anything_in(to, name.string())) {
      (void)copy_file_bytes(source, to, name.string());
    }
  }
}

}  // namespace

bool sample_needs_copy(const fs::path& folder, const fs::path& installed) {
  std::error_code error;
  if (!installed.empty() && fs::equivalent(folder, installed, error)) {
    return true;
  }
  const fs::path assets = folder / deck::ASSETS_DIR;
  const fs::path& written = is_folder(assets) ? assets : folder;
  return ::faccessat(AT_FDCWD, written.c_str(), W_OK, AT_EACCESS) != 0;
}

Result<fs::path> copy_sample(const fs::path& sample) {
  const fs::path folder = TRY(config_dir()) / SAMPLE_COPY_DIR;
  const std::string name = sample.filename().string();
  struct stat sample_info {};
  if (::stat(sample.c_str(), &sample_info) != 0) {
    return fail(copy_failure(system_error_text(errno)));
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    return fail(copy_failure(system_error_text(error.value())));
  }
  auto copies = open_folder(folder);
  if (!copies) {
    return fail(copy_failure(copies.error()));
  }
  // The copy's own status: a link in its place is no copy, whatever the time of what it points
  // at (the packaged sample itself, say), and is replaced by one.
  struct stat copy_info {};
  if (::fstatat(copies->get(), name.c_str(), &copy_info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(copy_info.st_mode) && !is_earlier(copy_info.st_mtim, sample_info.st_mtim)) {
    return folder / name;
  }
  copy_missing(sample.parent_path(), copies->get(), sample.filename(), 0);
  // The deck last: until it is in place, the next call copies again.
  auto copied = copy_file_bytes(sample, copies->get(), name);
  if (!copied) {
    return fail(copy_failure(copied.error()));
  }
  // The sample's own time, not the time of copying: an update's sample, built before the copy
  // was made, still counts as newer than the copy.
  const std::array<struct timespec, 2> times = {sample_info.st_mtim, sample_info.st_mtim};
  (void)::utimensat(copies->get(), name.c_str(), times.data(), AT_SYMLINK_NOFOLLOW);
  return folder / name;
}

}  // namespace tessavaron::slides
