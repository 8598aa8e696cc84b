/*
 * Tests how config_dir is resolved, whole-file writing and reading, and UTF-8 checking. config_dir
 * is run under a temporary home, and the failure texts the file helpers return are compared
 * exactly.
 */
#include "lib/data_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "lib/file_io.hpp"
#include "support/temp_home.hpp"

namespace tessavaron {
namespace {

TEST(ConfigDir, IsTheHomeFolderJoinedWithDotTessavaronAndCreatesNothing) {
  testing::TempHome home;
  auto dir = config_dir();
  ASSERT_TRUE(dir.ok());
  // Resolving the folder must not create it.
  EXPECT_EQ(*dir, home.path() / ".tessavaron");
  EXPECT_FALSE(std::filesystem::exists(*dir));
}

TEST(ConfigDir, FallsBackToThePasswordDatabaseWhenHomeIsUnset) {
  testing::TempHome home;
  ::unsetenv("HOME");
  auto dir = config_dir();
  // Without HOME the folder still resolves; only its last component is checked, since the
  // account's home is not known here.
  ASSERT_TRUE(dir.ok()) << dir.error();
  EXPECT_EQ(dir->filename(), ".tessavaron");
}

TEST(FileIo, AtomicWriteReplacesWholeFilesAndLeavesNoTemporaries) {
  testing::TempDir dir;
  const auto path = dir.path() / "recent.json";
  ASSERT_TRUE(write_file_atomic(path, "first").ok());
  ASSERT_TRUE(write_file_atomic(path, "second, longer").ok());
  EXPECT_EQ(*read_file_bytes(path), "second, longer");
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  // Only recent.json remains, so neither write left a temporary file beside it.
  EXPECT_EQ(entries, 1);
  // A missing parent folder fails with the system's text.
  auto missing_folder = write_file_atomic(dir.path() / "absent" / "x.json", "x");
  ASSERT_FALSE(missing_folder.ok());
  EXPECT_NE(missing_folder.error().find("No such file or directory"), std::string::npos);
}

TEST(FileIo, ReadingReportsTheSystemsReason) {
  testing::TempDir dir;
  auto missing = read_file_bytes(dir.path() / "absent.html");
  ASSERT_FALSE(missing.ok());
  // Errors are the system message followed by "(os error N)", 2 for a missing file and 21 for a
  // folder.
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  auto folder = read_file_bytes(dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
}

TEST(Utf8, AcceptsWellFormedTextAndRefusesEveryMalformedShape) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // The explicit length 10 keeps the NUL inside the last string, and the test expects that to be
  // valid; the Latin-1 row puts a bad byte after an eight-byte ASCII run.
  const Case cases[] = {
      {"plain ascii, longer than eight bytes", true},
      {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\x89", true},
      {"\xC3", false},               // truncated
      {"\xC0\xAF", false},           // overlong "/"
      {"\xE0\x80\xAF", false},       // overlong
      {"\xED\xA0\x80", false},       // surrogate
      {"\xF4\x90\x80\x80", false},   // past U+10FFFF
      {"abcdefgh\xE9t\xE9", false},  // Latin-1 after an ASCII run
      {"\xEF\xBF\xBF", true},
      {std::string("nul\0inside", 10), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
  }
}

}  // namespace
}  // namespace tessavaron
