// A folder whose reads keep failing, in a binary of its own: the stand-in readdir it needs
// (failed_folder_read.cpp) applies to the whole process.

#include <gtest/gtest.h>

#include "failed_read/failed_folder_read.hpp"
#include "lib/json.hpp"
#include "slides/folder_entries.hpp"
#include "slides/library_fixture.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::slides {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

constexpr const char* NATIVE_DECK =
    R"(<html><head><meta name="generator" content="tessavaron"></head><body>)"
    R"(<div class="slide">One</div></body></html>)";

class FailingFolder : public testing::LibraryTest {
 protected:
  fs::path make_folder(const std::string& relative) const {
    fs::path folder = scratch() / relative;
    fs::create_directories(folder);
    return folder;
  }
};

TEST_F(FailingFolder, TheListingGivesUpAfterAFewFailedReadsAndAnswersWhatItHad) {
  const fs::path broken = make_folder("Broken");
  write_file(broken / "a.html", NATIVE_DECK);
  const testing::FailedFolderRead failed(broken);
  EXPECT_TRUE(folder_entry_names(broken).empty());
  // A few tries, not one per entry the folder might still hold, and never an endless loop.
  EXPECT_GE(testing::FailedFolderRead::failed_reads(), 1);
  EXPECT_LE(testing::FailedFolderRead::failed_reads(), 4);
}

TEST_F(FailingFolder, TheScanGivesUpOnAFolderWhoseReadsKeepFailingAndListsTheOthers) {
  const fs::path broken = make_folder("Broken");
  const fs::path decks = make_folder("Decks");
  write_file(broken / "a.html", NATIVE_DECK);
  write_file(decks / "b.html", NATIVE_DECK);
  write_file(data_dir() / "folders.json", json::Json({broken.string(), decks.string()}).dump());
  const testing::FailedFolderRead failed(broken);
  const auto scanned = json::Json::parse(ok_json("scan_watched_folders"));
  ASSERT_EQ(scanned.size(), 1u);
  EXPECT_EQ(scanned[0]["name"], "b.html");
  EXPECT_LE(testing::FailedFolderRead::failed_reads(), 4);
}

}  // namespace
}  // namespace tessavaron::slides
