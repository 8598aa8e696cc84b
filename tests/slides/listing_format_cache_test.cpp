// The two library listings take each deck's format from the format cache and read a deck only
// when its modification time changed.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "slides/library_fixture.hpp"

namespace tessavaron::slides {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

constexpr const char* NATIVE_DECK =
    R"(<meta name="generator" content="tessavaron"><div class="slide">A</div>)";
constexpr const char* NOT_A_DECK = "<p>no slides here</p>";

void set_mtime(const fs::path& path, long long seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Rewrites the deck behind the cache's back: new content, old modification time.
void swap_content_keeping_time(const fs::path& path, const std::string& content,
                               long long seconds) {
  write_file(path, content);
  set_mtime(path, seconds);
}

class ListingFormats : public testing::LibraryTest {
 protected:
  ListingFormats() {
    decks_ = scratch() / "decks";
    fs::create_directories(decks_);
    write_file(decks_ / "talk.html", NATIVE_DECK);
    set_mtime(decks_ / "talk.html", 1'700'000'000);
    write_file(data_dir() / "folders.json", json::Json({decks_.string()}).dump());
  }
  std::string scanned_format() {
    auto listing = json::Json::parse(ok_json("scan_watched_folders"));
    EXPECT_EQ(listing.size(), 1u);
    return listing.empty() ? "" : listing[0]["format"].get<std::string>();
  }
  std::string recent_format() {
    auto listing = json::Json::parse(ok_json("get_recent_files"));
    EXPECT_EQ(listing.size(), 1u);
    return listing.empty() ? "" : listing[0]["format"].get<std::string>();
  }
  fs::path deck() const { return decks_ / "talk.html"; }

 private:
  fs::path decks_;
};

TEST_F(ListingFormats, TheScanReadsNoUnchangedDeck) {
  EXPECT_EQ(scanned_format(), "tessavaron");
  const std::string cache = read_file(data_dir() / "format_cache.json");
  EXPECT_THAT(cache, ::testing::HasSubstr("1700000000"));

  // Were the deck read again, the listing would now say "unknown".
  swap_content_keeping_time(deck(), NOT_A_DECK, 1'700'000'000);
  EXPECT_EQ(scanned_format(), "tessavaron");

  // A new modification time makes the next listing read it, and the one after trust it again.
  set_mtime(deck(), 1'700'000'500);
  EXPECT_EQ(scanned_format(), "unknown");
  EXPECT_THAT(read_file(data_dir() / "format_cache.json"), ::testing::HasSubstr("1700000500"));
  swap_content_keeping_time(deck(), NATIVE_DECK, 1'700'000'500);
  EXPECT_EQ(scanned_format(), "unknown");
}

TEST_F(ListingFormats, RecentFilesReadNoUnchangedDeck) {
  ok_json("add_recent_file", {{"path", deck().string()}, {"slideCount", 1}});
  EXPECT_EQ(recent_format(), "tessavaron");
  swap_content_keeping_time(deck(), NOT_A_DECK, 1'700'000'000);
  EXPECT_EQ(recent_format(), "tessavaron");
  set_mtime(deck(), 1'700'000'900);
  EXPECT_EQ(recent_format(), "unknown");
}

TEST_F(ListingFormats, BothListingsShareOneCache) {
  EXPECT_EQ(scanned_format(), "tessavaron");
  swap_content_keeping_time(deck(), NOT_A_DECK, 1'700'000'000);
  ok_json("add_recent_file", {{"path", deck().string()}, {"slideCount", 1}});
  // The scan's entry answers for the recent list under the same path text.
  EXPECT_EQ(recent_format(), "tessavaron");
}

}  // namespace
}  // namespace tessavaron::slides
