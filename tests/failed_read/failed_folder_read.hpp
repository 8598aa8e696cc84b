#pragma once

// A folder whose listing cannot be read, as a network or FUSE share can fail a directory read:
// the test binary stands in for the C library's readdir (it forwards every other call), and while
// a FailedFolderRead lives, every read of an entry of its folder fails with EIO. A failed read does
// not move the listing on, so reading again meets the same failure.
//
// Only the binary of tests/failed_read links this: the stand-in applies to every listing the
// process makes.

#include <filesystem>

namespace tessavaron::testing {

class FailedFolderRead {
 public:
  explicit FailedFolderRead(const std::filesystem::path& folder);
  ~FailedFolderRead();
  FailedFolderRead(const FailedFolderRead&) = delete;
  FailedFolderRead& operator=(const FailedFolderRead&) = delete;

  // How many reads of the folder failed.
  static int failed_reads();
};

}  // namespace tessavaron::testing
