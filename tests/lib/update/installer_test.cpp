// Installing a verified update on Linux: the checks before the program's file is replaced, the
// previous file kept until the new one has started, and a folder the user cannot write.

#include "lib/update/installer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/as_nobody.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::update {
namespace {

namespace fs = std::filesystem;
using testing::as_nobody;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// An ELF64 little-endian header (and, when asked, one program header naming an interpreter).
std::string elf(std::uint16_t type, std::uint16_t machine, bool interpreter, char elf_class = 2) {
  // 64 bytes of ELF64 file header followed by one 56-byte program header entry, all zero until
  // filled in below.
  std::string bytes(64 + 56, '\0');
  bytes.replace(0, 4,
                "\x7f"
                "ELF");
  // e_ident: class 2 means 64-bit (1 gives the 32-bit case), followed by little-endian data
  // encoding and version 1.
  bytes[4] = elf_class;
  bytes[5] = 1;
  bytes[6] = 1;
  // Writes the value low byte first, matching the little-endian encoding declared in byte 5.
  const auto put16 = [&](std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xff);
    bytes[at + 1] = static_cast<char>(value >> 8);
  };
  // e_type at offset 16 and e_machine at 18. The cases use 62 for x86-64 and 183 for 64-bit ARM,
  // as their names state.
  put16(16, type);
  put16(18, machine);
  bytes[32] = 64;  // program headers right after the header
  // Program header entry size 56 and a count of 1. Together with offset 64 in e_phoff, a reader
  // finds exactly the one entry that follows the header.
  put16(54, 56);
  put16(56, 1);
  bytes[64] = interpreter ? 3 : 1;  // PT_INTERP, or PT_LOAD
  return bytes;
}

// Only a 64-bit x86-64 executable passes: type 2, or type 3 with an interpreter entry. Type 3
// without one is refused as a library, and anything that is not an ELF file, empty included, gets
// the generic refusal.
TEST(ProgramCheck, TakesOnlyAnX86_64Executable) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* refusal;  // nullptr: taken
  };
  const Case cases[] = {
      {"this machine's own program", read_file("/bin/true"), nullptr},
      {"a fixed-address executable", elf(2, 62, false), nullptr},
      {"a position-independent executable", elf(3, 62, true), nullptr},
      {"a shared library", elf(3, 62, false), "the update is a library, not an ELF executable"},
      {"a program for 64-bit ARM", elf(3, 183, true), "the update is not a program for x86-64"},
      {"a 32-bit program", elf(2, 62, false, 1), "the update is not a program for x86-64"},
      {"an object file", elf(1, 62, false), "the update is not an ELF executable"},
      {"a shell script", "#!/bin/sh\necho new version\n" + std::string(100, 'x'),
       "the update is not an ELF executable"},
      {"a Debian package", "!<arch>\ndebian-binary   " + std::string(100, ' '),
       "the update is not an ELF executable"},
      {"an empty file", "", "the update is not an ELF executable"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // Every case reuses one path, overwritten by write_file before each check.
    const auto file = dir.path() / "candidate";
    write_file(file, c.bytes);
    const auto checked = check_x86_64_executable(file);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(checked.ok()) << c.name << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked.ok()) << c.name;
      EXPECT_EQ(checked.error(), c.refusal) << c.name;
    }
  }
}

// Sorted names of a folder's entries, so a test can compare the whole listing and notice any
// leftover file such as a kept previous program.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each test has app/tessavaron holding /bin/false's bytes with mode 0750, and a download holding
// /bin/true's bytes; both are real executables, so the ELF check accepts them. dir_ is declared
// first because the initializer of downloaded_ reads its path.
class ProgramReplacement : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = dir_.path() / "app" / "tessavaron";
    write_file(program_, old_bytes_);
    ::chmod(program_.c_str(), 0750);
    write_file(downloaded_, new_bytes_);
  }
  TempDir dir_;
  fs::path program_;
  fs::path downloaded_ = dir_.path() / "download";
  std::string old_bytes_ = read_file("/bin/false");
  std::string new_bytes_ = read_file("/bin/true");
};

TEST_F(ProgramReplacement, ThePreviousProgramIsKeptUntilSettledAndCanBeRestored) {
  // The returned object keeps the old file as .tessavaron.previous beside the program. restore()
  // puts it back, and discard() deletes it; either way only the program is left.
  auto previous = replace_program_file(program_, downloaded_);
  ASSERT_TRUE(previous.ok()) << previous.error();
  EXPECT_EQ(read_file(program_), new_bytes_);
  struct stat info {};
  ASSERT_EQ(::stat(program_.c_str(), &info), 0);
  // The new file takes the old program's permission bits.
  EXPECT_EQ(info.st_mode & 07777, 0750u);
  EXPECT_EQ(read_file(previous->kept()), old_bytes_);
  EXPECT_EQ(names_in(program_.parent_path()),
            (std::vector<std::string>{".tessavaron.previous", "tessavaron"}));

  // The new program could not be started: the previous one goes back.
  ASSERT_TRUE(previous->restore().ok());
  EXPECT_EQ(read_file(program_), old_bytes_);
  EXPECT_EQ(names_in(program_.parent_path()), std::vector<std::string>{"tessavaron"});

  // It started: the previous one goes.
  auto again = replace_program_file(program_, downloaded_);
  ASSERT_TRUE(again.ok()) << again.error();
  again->discard();
  EXPECT_EQ(read_file(program_), new_bytes_);
  EXPECT_EQ(names_in(program_.parent_path()), std::vector<std::string>{"tessavaron"});
}

TEST_F(ProgramReplacement, WhatIsNotAProgramForThisMachineChangesNothing) {
  // An ARM executable and a shell script are both refused before anything changes: the program
  // keeps its bytes and no previous file appears.
  for (const std::string& bytes : {elf(3, 183, true), std::string("#!/bin/sh\nexit 0\n")}) {
    write_file(downloaded_, bytes);
    auto replaced = replace_program_file(program_, downloaded_);
    ASSERT_FALSE(replaced.ok());
    EXPECT_TRUE(replaced.error().starts_with("Failed to install the update: the update is not"))
        << replaced.error();
    EXPECT_EQ(read_file(program_), old_bytes_);
    EXPECT_EQ(names_in(program_.parent_path()), std::vector<std::string>{"tessavaron"});
  }
  // A program path that does not exist fails with the same prefix.
  auto missing = replace_program_file(dir_.path() / "absent", downloaded_);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().starts_with("Failed to install the update: ")) << missing.error();
}

TEST_F(ProgramReplacement, AFolderTheUserCannotWriteIsSaidSoAndNothingChanges) {
  // Running code as another user requires root.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs to switch to another user";
  }
  // Readable by everyone; the program's folder is root's, its file nobody's own.
  fs::permissions(dir_.path(), fs::perms(0755));
  fs::permissions(program_.parent_path(), fs::perms(0755));
  fs::permissions(downloaded_, fs::perms(0644));
  ASSERT_EQ(::chown(program_.c_str(), 65534, 65534), 0);

  // install_kind_for must still choose the in-place replacement here. The replacement then fails
  // on the folder, which stays root's with mode 0755, and the error names the folder and the OS
  // error.
  const std::string answer = as_nobody([&] {
    if (install_kind_for(program_) != InstallKind::ReplaceProgramFile) {
      return std::string("kind");
    }
    auto replaced = replace_program_file(program_, downloaded_);
    return replaced.ok() ? std::string("replaced") : replaced.error();
  });
  EXPECT_EQ(answer, "Failed to install the update: cannot write the program's folder " +
                        program_.parent_path().string() + ": Permission denied (os error 13)");
  EXPECT_EQ(read_file(program_), old_bytes_);
  EXPECT_EQ(names_in(program_.parent_path()), std::vector<std::string>{"tessavaron"});

  // A program file that is not the user's to write came from its package.
  ASSERT_EQ(::chown(program_.c_str(), 0, 0), 0);
  EXPECT_EQ(as_nobody([&] {
              return install_kind_for(program_) == InstallKind::DebPackage ? "deb" : "in place";
            }),
            "deb");
  // Only the package kind maps to a bundle type; the in-place replacement maps to none.
  EXPECT_EQ(bundle_type_of(InstallKind::DebPackage), "deb");
  EXPECT_EQ(bundle_type_of(InstallKind::ReplaceProgramFile), "");
}

}  // namespace
}  // namespace tessavaron::update
