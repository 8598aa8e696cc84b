#pragma once

// Points HOME at a fresh temporary folder for the life of the object, so a test never touches the
// real home folder; the folder and everything in it is removed afterwards.

#include <filesystem>
#include <optional>
#include <string>

namespace tessavaron::testing {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path data_dir() const { return path_ / ".tessavaron"; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> previous_home_;
};

// A fresh empty temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes a whole file (creating parent folders) for fixtures.
void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

}  // namespace tessavaron::testing
