/*
 * Creates uniquely named folders under the system temporary directory. TempHome and TempDir each
 * own one such folder and remove it recursively when destroyed. TempHome also points HOME at its
 * folder for its lifetime, then restores the earlier value, or unsets HOME if there was none. Two
 * helpers write and read whole files in binary mode.
 */
#include "support/temp_home.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tessavaron::testing {
namespace {
std::filesystem::path make_temp_dir(const char* prefix) {
  // mkdtemp rewrites the six trailing X characters in place, so the pattern must be a writable
  // buffer; the edited string becomes the returned path.
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  return pattern;
}
}  // namespace

TempHome::TempHome() : path_(make_temp_dir("tessavaron-home-")) {
  if (const char* home = std::getenv("HOME")) {
    previous_home_ = home;
  }
  ::setenv("HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
  if (previous_home_) {
    ::setenv("HOME", previous_home_->c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
  std::error_code ignored;
  // The error_code overload reports failure instead of throwing, so a failed removal cannot escape
  // the destructor.
  std::filesystem::remove_all(path_, ignored);
}

TempDir::TempDir() : path_(make_temp_dir("tessavaron-test-")) {}
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace tessavaron::testing
