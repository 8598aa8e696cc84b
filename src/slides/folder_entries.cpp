#include "slides/folder_entries.hpp"

#include <dirent.h>

#include <cerrno>
#include <memory>
#include <string_view>

namespace tessavaron::slides {
namespace {

// A read that fails this many times in a row, with no entry read between, ends the listing: the
// failure lies at one place of the folder, which further reads would only meet again.
constexpr int FAILED_READS_LIMIT = 3;

struct CloseFolder {
  void operator()(DIR* folder) const { (void)::closedir(folder); }
};

}  // namespace

std::vector<std::filesystem::path> folder_entry_names(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> names;
  // std::filesystem::directory_iterator ends at the first failed read, so the rest of the folder
  // would be lost with the one entry that cannot be read.
  const std::unique_ptr<DIR, CloseFolder> listing(::opendir(folder.c_str()));
  if (!listing) {
    return names;
  }
  int failed_reads = 0;
  while (failed_reads < FAILED_READS_LIMIT) {
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) {
      if (errno == 0) {
        break;
      }
      ++failed_reads;
      continue;
    }
    failed_reads = 0;
    const std::string_view name(static_cast<const char*>(entry->d_name));
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  return names;
}

}  // namespace tessavaron::slides
