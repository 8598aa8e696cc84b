#pragma once

// A home folder of the benchmark's own, so that the user's data folder is never touched.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace tessavaron::bench {

class ScratchHome {
 public:
  ScratchHome() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessavaron-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    if (const char* home = std::getenv("HOME")) previous_ = home;
    ::setenv("HOME", path_.c_str(), 1);
  }
  ~ScratchHome() {
    ::setenv("HOME", previous_.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

 private:
  std::filesystem::path path_;
  std::string previous_;
};

}  // namespace tessavaron::bench
