#pragma once

// A folder whose listing fails at one entry, as a network or FUSE share can fail a directory
// read: the test binary stands in for the C library's readdir (it forwards every other call), and
// while a FailedFolderRead lives, the first read of an entry of its folder fails with EIO and
// loses that entry. Later reads of the folder answer as usual, or, for a folder that never reads
// again, fail too.

#include <filesystem>
#include <string>

namespace tessavaron::testing {

class FailedFolderRead {
 public:
  enum class Later { Read, Fail };
  explicit FailedFolderRead(const std::filesystem::path& folder, Later later = Later::Read);
  ~FailedFolderRead();
  FailedFolderRead(const FailedFolderRead&) = delete;
  FailedFolderRead& operator=(const FailedFolderRead&) = delete;

  // The file name of the entry the failed read lost; empty while no read has failed.
  static std::string lost_entry();
  // How many reads of the folder failed.
  static int failed_reads();
};

}  // namespace tessavaron::testing
