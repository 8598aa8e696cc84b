/*
 * Lists the samples folders to try, the relative ones first; the installed one comes from
 * /proc/self/exe and stays empty when that link cannot be read.
 */
#include "slides/sample_dirs.hpp"

namespace tessavaron::slides {

std::vector<std::filesystem::path> sample_dir_candidates() {
  std::filesystem::path installed;
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && executable.has_parent_path()) {
    installed = executable.parent_path() / "../share/tessavaron/samples";
  }
  return {"samples", "../samples", installed};
}

}  // namespace tessavaron::slides
