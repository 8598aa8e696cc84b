/*
 * Tests cached_file_format, load_format_cache and save_format_cache. A FormatCache maps a path
 * text to a stored format name and a modification time in whole seconds, and a lookup rereads the
 * file only when that time has changed. The cache is kept as format_cache.json in the temporary
 * home's data folder. Tests that save create that folder first, and one test checks that nothing
 * is written without it. Modification times are pinned with utimensat, so the results depend
 * neither on the clock nor on when the writes happen.
 */
#include "deck/format_cache.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>

#include "lib/json.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::deck {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

const std::string NATIVE_DECK = R"(<div class="slide">A</div>)";
const std::string SECTION_DECK = R"(<section class="slide">A</section>)";
const std::string PLAIN_PAGE = "<p>no slides here</p>";

// Sets a file's modification time to whole seconds (which may lie before 1970).
void set_mtime(const fs::path& path, long long seconds) {
  // Both entries, access time and modification time, get the same whole second with zero
  // nanoseconds. AT_FDCWD with flags 0 resolves a relative path from the current directory and
  // follows symlinks.
  struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class FormatCacheTest : public ::testing::Test {
 protected:
  fs::path cache_file() const { return home_.data_dir() / "format_cache.json"; }
  void make_data_dir() const { fs::create_directories(home_.data_dir()); }

  TempHome home_;
  TempDir decks_;
};

TEST_F(FormatCacheTest, ReadsADeckOnlyWhenItsModificationTimeChanged) {
  const fs::path deck = decks_.path() / "deck.html";
  write_file(deck, NATIVE_DECK);
  set_mtime(deck, 1'700'000'000);
  FormatCache cache;
  EXPECT_EQ(cached_file_format(deck.string(), cache), "tessavaron");
  ASSERT_EQ(cache.count(deck.string()), 1U);
  // The stored time is exactly the file's seconds, held as an unsigned value.
  EXPECT_EQ(cache.at(deck.string()).mtime, 1'700'000'000U);

  // New contents under the old time: the cached answer stands, so the file was not read.
  write_file(deck, SECTION_DECK);
  set_mtime(deck, 1'700'000'000);
  EXPECT_EQ(cached_file_format(deck.string(), cache), "tessavaron");

  // Touched: read again, and the new time is remembered.
  set_mtime(deck, 1'700'000'100);
  EXPECT_EQ(cached_file_format(deck.string(), cache), "frontend-slides");
  EXPECT_EQ(cache.at(deck.string()).mtime, 1'700'000'100U);

  // Replaced by a page without slides: unknown from the next look on.
  write_file(deck, PLAIN_PAGE);
  set_mtime(deck, 1'700'000'200);
  EXPECT_EQ(cached_file_format(deck.string(), cache), "unknown");
  EXPECT_EQ(cache.at(deck.string()).format, "unknown");
}

TEST_F(FormatCacheTest, RemembersUnreadableDecksAsUnknownButNotMissingOnes) {
  const fs::path folder = decks_.path() / "folder.html";
  fs::create_directories(folder);
  const fs::path latin1 = decks_.path() / "latin1.html";
  write_file(latin1, "<div class=\"slide\">caf\xE9</div>");
  FormatCache cache;
  EXPECT_EQ(cached_file_format(folder.string(), cache), "unknown");
  EXPECT_EQ(cached_file_format(latin1.string(), cache), "unknown");
  // The directory and the non-UTF-8 file each become an entry whose format is "unknown".
  EXPECT_EQ(cache.size(), 2U);
  EXPECT_EQ(cache.at(latin1.string()).format, "unknown");

  // A missing file, an empty path and a path with an embedded NUL all answer "unknown" without
  // adding an entry, so the size stays at 2.
  EXPECT_EQ(cached_file_format((decks_.path() / "missing.html").string(), cache), "unknown");
  EXPECT_EQ(cached_file_format("", cache), "unknown");
  // The length argument keeps the NUL byte, which a plain C-string literal would cut off.
  const std::string with_nul = latin1.string() + std::string("\0x", 2);
  EXPECT_EQ(cached_file_format(with_nul, cache), "unknown");
  EXPECT_EQ(cache.size(), 2U);
}

TEST_F(FormatCacheTest, NeverCachesATimeBefore1970) {
  const fs::path deck = decks_.path() / "old.html";
  write_file(deck, NATIVE_DECK);
  // The time -86,400 s is one day before 1970. The lookup answers "unknown" even though the
  // contents are a native deck, and it stores nothing.
  set_mtime(deck, -86'400);
  FormatCache cache;
  EXPECT_EQ(cached_file_format(deck.string(), cache), "unknown");
  EXPECT_TRUE(cache.empty());
}

TEST_F(FormatCacheTest, KeysArePathTextsAsGiven) {
  const fs::path deck = decks_.path() / "deck.html";
  write_file(deck, NATIVE_DECK);
  FormatCache cache;
  const std::string plain = deck.string();
  // Path texts are not normalised, so the same file reached through "." becomes a second, separate
  // entry.
  const std::string dotted = (decks_.path() / "." / "deck.html").string();
  EXPECT_EQ(cached_file_format(plain, cache), "tessavaron");
  EXPECT_EQ(cached_file_format(dotted, cache), "tessavaron");
  EXPECT_EQ(cache.size(), 2U);
}

TEST_F(FormatCacheTest, SavesPrettyJsonAndLoadsItBack) {
  make_data_dir();
  FormatCache cache;
  cache["/decks/a \"quoted\" \\ name.html"] = {"tessavaron", 1'700'000'000};
  save_format_cache(cache);
  // The saved form uses a two-space indent, escapes quotes and backslashes in keys, writes mtime
  // as a plain integer and has no trailing line feed.
  EXPECT_EQ(read_file(cache_file()),
            "{\n  \"/decks/a \\\"quoted\\\" \\\\ name.html\": {\n    \"format\": \"tessavaron\",\n"
            "    \"mtime\": 1700000000\n  }\n}");
  // 18,446,744,073,709,551,615 is the largest 64-bit unsigned value, so the round trip shows that
  // mtime keeps its full width.
  cache["/decks/b.html"] = {"frontend-slides", 18'446'744'073'709'551'615ULL};
  save_format_cache(cache);
  const FormatCache loaded = load_format_cache();
  ASSERT_EQ(loaded.size(), 2U);
  EXPECT_EQ(loaded.at("/decks/b.html").format, "frontend-slides");
  EXPECT_EQ(loaded.at("/decks/b.html").mtime, 18'446'744'073'709'551'615ULL);
  EXPECT_EQ(loaded.at("/decks/a \"quoted\" \\ name.html").mtime, 1'700'000'000U);

  // An empty cache is saved as exactly "{}".
  save_format_cache({});
  EXPECT_EQ(read_file(cache_file()), "{}");
  EXPECT_TRUE(load_format_cache().empty());
  // The write goes through a temporary sibling that does not stay behind.
  std::size_t files = 0;
  // This counts every entry in the data folder, and a count of one means only format_cache.json
  // remains.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(home_.data_dir())) {
    ++files;
  }
  EXPECT_EQ(files, 1U);
}

TEST_F(FormatCacheTest, ReadsTheArrayFormAndIgnoresOtherMembers) {
  make_data_dir();
  // An entry may be either a two-element array [format, mtime] or an object in any member order.
  // Extra members such as "note" are ignored, and white space after the closing brace is allowed.
  write_file(cache_file(), R"({
    "/a.html": ["tessavaron", 12],
    "/b.html": {"mtime": 34, "format": "unknown", "note": [1, 2]}
  }  )"
                           "\n\t");
  const FormatCache loaded = load_format_cache();
  ASSERT_EQ(loaded.size(), 2U);
  EXPECT_EQ(loaded.at("/a.html").format, "tessavaron");
  EXPECT_EQ(loaded.at("/a.html").mtime, 12U);
  EXPECT_EQ(loaded.at("/b.html").format, "unknown");
  EXPECT_EQ(loaded.at("/b.html").mtime, 34U);
}

TEST_F(FormatCacheTest, DiscardsADamagedFileWhole) {
  make_data_dir();
  // Each of these texts fails the whole load. They are: a top level that is not an object, a
  // missing member, a member given twice, a path given twice, a negative or fractional mtime, a
  // format that is not a string, arrays of the wrong length, a bare string, text after the object,
  // an empty file, and a key that is not valid UTF-8.
  const char* damaged[] = {
      "[]",
      R"({"/a.html": {"format": "tessavaron"}})",
      R"({"/a.html": {"mtime": 1}})",
      R"({"/a.html": {"format": "tessavaron", "mtime": 1, "mtime": 2}})",
      R"({"/a.html": {"format": "x", "mtime": 1}, "/a.html": {"format": "y", "mtime": 2}})",
      R"({"/a.html": {"format": "tessavaron", "mtime": -1}})",
      R"({"/a.html": {"format": "tessavaron", "mtime": 1.5}})",
      R"({"/a.html": {"format": 3, "mtime": 1}})",
      R"({"/a.html": ["tessavaron"]})",
      R"({"/a.html": ["tessavaron", 1, 2]})",
      R"({"/a.html": "tessavaron"})",
      R"({"/ok.html": {"format": "tessavaron", "mtime": 1}} x)",
      R"({"/ok.html": {"format": "tessavaron", "mtime": 1}}{})",
      "",
      "{\"/\xFF.html\": {\"format\": \"tessavaron\", \"mtime\": 1}}",
  };
  for (const char* text : damaged) {
    write_file(cache_file(), text);
    // One bad entry empties the whole result, and good entries in the same file are not kept.
    EXPECT_TRUE(load_format_cache().empty()) << text;
  }
  // The next save writes a proper object over it.
  save_format_cache({{"/a.html", {"unknown", 5}}});
  EXPECT_EQ(load_format_cache().at("/a.html").mtime, 5U);
}

TEST_F(FormatCacheTest, WithoutADataFolderNothingIsWritten) {
  const fs::path deck = decks_.path() / "deck.html";
  write_file(deck, NATIVE_DECK);
  FormatCache cache = load_format_cache();
  EXPECT_TRUE(cache.empty());
  // Without a data folder the lookup still works and fills the cache in memory.
  EXPECT_EQ(cached_file_format(deck.string(), cache), "tessavaron");
  save_format_cache(cache);
  // The save then creates neither the folder nor a file.
  EXPECT_FALSE(fs::exists(home_.data_dir()));
}

// One listing: load once, look every deck up, save once.
TEST_F(FormatCacheTest, ListingsRereadOnlyChangedDecksAcrossRuns) {
  make_data_dir();
  const fs::path first = decks_.path() / "first.html";
  const fs::path second = decks_.path() / "second.html";
  write_file(first, NATIVE_DECK);
  write_file(second, SECTION_DECK);
  // The formats one listing answers for the two decks.
  using Formats = std::pair<std::string, std::string>;
  // Each call stands for one run: it starts from what was saved on disk, not from the previous
  // call's cache, so any answer carried over between calls must come through the file.
  const auto listing = [&] {
    FormatCache cache = load_format_cache();
    Formats formats{cached_file_format(first.string(), cache),
                    cached_file_format(second.string(), cache)};
    save_format_cache(cache);
    return formats;
  };
  set_mtime(first, 1'000);
  set_mtime(second, 2'000);
  EXPECT_EQ(listing(), Formats("tessavaron", "frontend-slides"));
  // Swap contents but keep the first's time: a later run answers for it from the cache alone, and
  // rereads the second, whose time moved.
  write_file(first, SECTION_DECK);
  write_file(second, NATIVE_DECK);
  set_mtime(first, 1'000);
  set_mtime(second, 2'001);
  // The first deck still answers the native name even though it now holds sections, because its
  // saved time 1,000 still matches. The second deck's time moved to 2,001, so it was read again.
  EXPECT_EQ(listing(), Formats("tessavaron", "tessavaron"));
  const FormatCache saved = load_format_cache();
  // The second run's save stored the second deck's new time along with its new format.
  EXPECT_EQ(saved.at(second.string()).mtime, 2'001U);
  EXPECT_EQ(saved.at(second.string()).format, "tessavaron");
}

}  // namespace
}  // namespace tessavaron::deck
