/*
 * Exercises the watched-folder commands, which keep folders.json in the data folder as a pretty
 * JSON array of folder texts. An add first normalises the text and requires a real folder. A get
 * with no list seeds it once, from the first samples candidate that is a folder, or from a
 * per-user copy when that candidate is the packaged folder. A remove drops the entry and prunes
 * recent.json entries under it, and a scan lists the HTML decks directly inside each folder,
 * newest first by modification time. The sorting, trimming and candidate helpers are also tested
 * directly.
 */
#include "slides/watched_folders.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <map>

#include "slides/library_fixture.hpp"
#include "slides/sample_deck.hpp"
#include "slides/sample_dirs.hpp"

namespace tessavaron::slides {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::read_file;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAreArray;
using testing::write_file;

json::Json parsed(const std::string& text) { return json::Json::parse(text); }

// Sets a file's modification time in whole seconds since 1970 (negative for before).
void set_mtime(const fs::path& path, long long seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The generator meta tag marks a deck of the native format, and the scan reports it under that
// format's name.
constexpr const char* NATIVE_DECK =
    R"(<html><head><meta name="generator" content="tessavaron"></head><body>)"
    R"(<div class="slide">One</div></body></html>)";
// A section-based deck that is detected as another format, showing that the scan reads the format
// file by file.
constexpr const char* SECTION_DECK = R"(<section class="slide">One</section>)";

class WatchedFolders : public testing::LibraryTest {
 protected:
  fs::path folders_json() const { return data_dir() / "folders.json"; }
  fs::path recent_json() const { return data_dir() / "recent.json"; }
  // Reads folders.json directly, without a command that could seed it.
  std::vector<std::string> stored_folders() const {
    return parsed(read_file(folders_json())).get<std::vector<std::string>>();
  }
  fs::path make_folder(const std::string& relative) const {
    fs::path folder = scratch() / relative;
    fs::create_directories(folder);
    return folder;
  }
};

TEST_F(WatchedFolders, NormalisesFolderTexts) {
  const std::string base = make_folder("Decks/Talks").parent_path().string();  // .../scratch/Decks
  const std::string talks = base + "/Talks";
  std::string windows_style = talks;
  std::replace(windows_style.begin(), windows_style.end(), '/', '\\');
  struct Case {
    std::string input;
    std::string stored;
  };
  const Case cases[] = {
      {"  " + windows_style + "\\ \t", talks},
      {"file://" + base + "/", base},
      {"\u00A0\u3000" + talks + "\u2003\n", talks},
      {base + "//", base + "/"},
      {"/", "/"},
      {"file:///", "/"},
      {"~", home().string() + "/"},
      {"~/", home().string() + "/"},
  };
  for (const auto& [input, stored] : cases) {
    SCOPED_TRACE(input);
    auto normalised = normalise_folder_text(input);
    ASSERT_TRUE(normalised.ok()) << normalised.error();
    EXPECT_EQ(*normalised, stored);
  }
  fs::create_directories(home() / "Decks" / "2024");
  // With a real subfolder, ~/ expands and the trailing slash goes, unlike the bare ~ cases above.
  EXPECT_EQ(*normalise_folder_text("~/Decks/2024/"), (home() / "Decks/2024").string());
}

TEST_F(WatchedFolders, RefusesTextsThatNameNoFolderAndTouchesNothing) {
  write_file(scratch() / "file.html", "x");
  fs::create_directories(work_dir() / "samples");  // would be seeded by any other command
  // A file, a missing path, that path padded with spaces and an empty text each fail. The message
  // quotes the text as given, and no list is written or seeded.
  for (const std::string& input :
       {(scratch() / "file.html").string(), (scratch() / "missing").string(),
        std::string("  ") + (scratch() / "missing").string() + " ", std::string("")}) {
    EXPECT_EQ(error_text("add_watched_folder", {{"folder", input}}),
              "'" + input + "' is not a valid directory");
  }
  EXPECT_FALSE(fs::exists(folders_json()));
}

TEST_F(WatchedFolders, AddKeepsOneEntryPerTextInOrder) {
  const fs::path decks = make_folder("Decks");
  const fs::path lower = make_folder("decks");
  EXPECT_EQ(ok_json("add_watched_folder", {{"folder", decks.string()}}), "null");
  // With or without a trailing slash or backslash, the text normalises to the same folder and is
  // stored once. The lower-case decks folder is a separate entry.
  ok_json("add_watched_folder", {{"folder", decks.string() + "/"}});
  std::string backslashed = decks.string() + "\\";
  ok_json("add_watched_folder", {{"folder", backslashed}});
  ok_json("add_watched_folder", {{"folder", lower.string()}});
  // Pretty layout with two-space indent and no trailing newline, in the order of first add.
  EXPECT_EQ(read_file(folders_json()),
            "[\n  \"" + decks.string() + "\",\n  \"" + lower.string() + "\"\n]");
  EXPECT_EQ(ok_json("get_watched_folders"), json::Json({decks.string(), lower.string()}).dump());
}

TEST_F(WatchedFolders, EscapesFolderTextsInTheFile) {
  const fs::path odd = make_folder("quote\"d");
  ok_json("add_watched_folder", {{"folder", odd.string()}});
  // The quote in the folder name is written escaped with a backslash.
  EXPECT_EQ(read_file(folders_json()), "[\n  \"" + scratch().string() + "/quote\\\"d\"\n]");
}

TEST_F(WatchedFolders, SeedsWithTheSamplesFolderOnce) {
  fs::create_directories(work_dir() / "samples");
  const std::string canonical = fs::canonical(work_dir() / "samples").string();
  // The first get seeds the list with the canonical path of samples under the working folder, and
  // writes it to the file.
  EXPECT_EQ(ok_json("get_watched_folders"), json::Json({canonical}).dump());
  EXPECT_EQ(read_file(folders_json()), "[\n  \"" + canonical + "\"\n]");

  // A stored entry stays when its folder goes away.
  fs::remove_all(work_dir() / "samples");
  EXPECT_EQ(stored_folders(), std::vector<std::string>{canonical});

  // Removing the last folder leaves an empty list that is never seeded again.
  fs::create_directories(work_dir() / "samples");
  // The samples folder exists again, yet once the list is empty a get returns [] and does not
  // seed. Seeding follows a missing file, not an empty list.
  ok_json("remove_watched_folder", {{"folder", canonical}});
  EXPECT_EQ(read_file(folders_json()), "[]");
  EXPECT_EQ(ok_json("get_watched_folders"), "[]");
}

TEST_F(WatchedFolders, SeedingTriesTheParentSamplesFolderAndSkipsFiles) {
  // The first candidate is a file, so it is skipped and the samples folder beside the working
  // folder is used.
  write_file(work_dir() / "samples", "a file, not a folder");
  fs::create_directories(work_dir().parent_path() / "samples");
  EXPECT_EQ(ok_json("get_watched_folders"),
            json::Json({fs::canonical(work_dir().parent_path() / "samples").string()}).dump());
}

TEST_F(WatchedFolders, WithoutSamplesFolderNothingIsWritten) {
  EXPECT_EQ(ok_json("get_watched_folders"), "[]");
  EXPECT_FALSE(fs::exists(folders_json()));
}

// The samples folder of an installed program, holding the sample and a picture of its own.
class PackagedSamples : public WatchedFolders {
 protected:
  PackagedSamples() {
    write_file(packaged() / INTRO_SAMPLE_FILE, NATIVE_DECK);
    write_file(packaged() / "assets" / "photo.png", "packaged picture");
  }
  fs::path packaged() const { return scratch() / "usr" / "share" / "tessavaron" / "samples"; }
  // The same three candidates, in the same order, that sample_dir_candidates gives. Only the last
  // one names the package.
  std::vector<fs::path> candidates() const { return {"samples", "../samples", packaged()}; }
  // What the package holds, file by file.
  std::map<std::string, std::string> package_files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(packaged())) {
      files[entry.path().string()] = entry.is_regular_file() ? read_file(entry.path()) : "";
    }
    return files;
  }
};

TEST_F(PackagedSamples, AreSeededAsTheFolderOfTheCopyThatTryASamplePresents) {
  const auto before = package_files();
  // Among the candidates only the packaged folder exists, so seeding makes the per-user copy and
  // lists the copy's canonical path instead of the package.
  auto folders = get_watched_folders(candidates(), packaged());
  ASSERT_TRUE(folders) << folders.error();
  const fs::path copies = fs::canonical(data_dir() / "samples");
  EXPECT_EQ(*folders, std::vector<std::string>{copies.string()});
  EXPECT_EQ(read_file(folders_json()), "[\n  \"" + copies.string() + "\"\n]");

  // The library's row is the very file "Try a Sample" presents, with the sample's pictures.
  auto scanned = parsed(ok_json("scan_watched_folders"));
  ASSERT_EQ(scanned.size(), 1u);
  auto sample = load_sample_presentation(candidates(), packaged());
  ASSERT_TRUE(sample) << sample.error();
  EXPECT_EQ(scanned[0]["path"], *sample);
  EXPECT_EQ(scanned[0]["path"], (copies / INTRO_SAMPLE_FILE).string());
  EXPECT_EQ(read_file(copies / "assets" / "photo.png"), "packaged picture");
  // Seeding and scanning read the package but write none of it.
  EXPECT_EQ(package_files(), before);
}

TEST_F(PackagedSamples, AStoredListNamingThePackageIsKeptAsItIs) {
  // An existing list is returned exactly, even when it names the package itself, and no copy is
  // made.
  const std::string stored = "[\n  \"" + packaged().string() + "\"\n]";
  write_file(folders_json(), stored);
  auto folders = get_watched_folders(candidates(), packaged());
  ASSERT_TRUE(folders) << folders.error();
  EXPECT_EQ(*folders, std::vector<std::string>{packaged().string()});
  EXPECT_EQ(read_file(folders_json()), stored);
  EXPECT_FALSE(fs::exists(data_dir() / "samples"));
}

TEST_F(PackagedSamples, WhenNoCopyCanBeMadeNothingIsSeededAndTheNextCallTriesAgain) {
  // A file where the copies' folder belongs makes the copy fail. get still succeeds, with an empty
  // list and no file, so nothing blocks a later seed.
  write_file(data_dir() / "samples", "a file where the copies' folder belongs");
  auto folders = get_watched_folders(candidates(), packaged());
  ASSERT_TRUE(folders) << folders.error();
  EXPECT_TRUE(folders->empty());
  EXPECT_FALSE(fs::exists(folders_json()));

  // With the obstacle gone, the next get seeds from a fresh copy.
  fs::remove(data_dir() / "samples");
  folders = get_watched_folders(candidates(), packaged());
  ASSERT_TRUE(folders) << folders.error();
  EXPECT_EQ(*folders, std::vector<std::string>{fs::canonical(data_dir() / "samples").string()});
}

TEST_F(PackagedSamples, AWritableSamplesFolderOfItsOwnIsSeededInPlace) {
  // The first candidate holds the sample in a folder the test can write, so the sample is listed
  // where it lies and nothing is copied.
  write_file(work_dir() / "samples" / INTRO_SAMPLE_FILE, NATIVE_DECK);
  auto folders = get_watched_folders(candidates(), packaged());
  ASSERT_TRUE(folders) << folders.error();
  EXPECT_EQ(*folders, std::vector<std::string>{fs::canonical(work_dir() / "samples").string()});
  EXPECT_FALSE(fs::exists(data_dir() / "samples"));
}

TEST_F(WatchedFolders, TheInstalledSamplesFolderLiesBesideTheExecutable) {
  auto candidates = sample_dir_candidates();
  ASSERT_EQ(candidates.size(), 3u);
  EXPECT_EQ(candidates[0], "samples");
  EXPECT_EQ(candidates[1], "../samples");
  // /proc/self/exe is the Linux link to the running program. The third candidate therefore lies
  // under share/tessavaron/samples, one level above the program's folder.
  EXPECT_EQ(candidates[2],
            fs::read_symlink("/proc/self/exe").parent_path() / "../share/tessavaron/samples");
}

TEST_F(WatchedFolders, UnparsableFileFailsTheGetterOnlyAndIsReplacedByTheNextAdd) {
  const fs::path decks = make_folder("Decks");
  // Unterminated JSON, an object, an array holding a number, and two arrays in a row. The getter
  // fails, the scan treats the list as empty, and an add overwrites it.
  for (const char* bad : {"{", R"({"a": 1})", "[1]", R"(["a"] ["b"])"}) {
    SCOPED_TRACE(bad);
    write_file(folders_json(), bad);
    EXPECT_THAT(error_text("get_watched_folders"), StartsWith("Failed to parse folders file: "));
    EXPECT_EQ(ok_json("scan_watched_folders"), "[]");
    ok_json("add_watched_folder", {{"folder", decks.string()}});
    EXPECT_EQ(stored_folders(), std::vector<std::string>{decks.string()});
  }
}

TEST_F(WatchedFolders, RemoveForgetsRecentFilesInsideTheFolder) {
  write_file(folders_json(), R"(["C:/Decks", "D:/Other"])");
  write_file(recent_json(), R"([
    ["C:/Decks/a.html", "a.html", "", 1],
    ["C:\\Decks\\b.html", "b.html", "", 1],
    ["C:/Decks\\c.html", "c.html", "", 1],
    ["C:/DecksOld/d.html", "d.html", "", 1],
    ["c:/decks/e.html", "e.html", "", 1],
    ["C:/Decks", "Decks", "", 1]
  ])");
  EXPECT_EQ(ok_json("remove_watched_folder", {{"folder", "C:/Decks"}}), "null");
  EXPECT_EQ(stored_folders(), std::vector<std::string>{"D:/Other"});
  std::vector<std::string> kept;
  for (const auto& entry : parsed(read_file(recent_json()))) {
    kept.push_back(entry["path"]);
  }
  EXPECT_THAT(kept, ElementsAre("C:/DecksOld/d.html", "c:/decks/e.html", "C:/Decks"));
}

TEST_F(WatchedFolders, RemovePrunesUnderAFolderEndingInABackslashOrSlash) {
  // A trailing slash or backslash on the removed folder makes no difference to matching. The same
  // entry is pruned in all three cases, and the folder need not be listed.
  for (const std::string& folder : {"C:\\Users\\me\\", "C:/Users/me/", "C:\\Users\\me"}) {
    SCOPED_TRACE(folder);
    write_file(folders_json(), "[]");
    write_file(recent_json(),
               R"([["C:\\Users\\me\\talk.html","talk.html","",1],["/x.html","x.html","",1]])");
    ok_json("remove_watched_folder", {{"folder", folder}});
    auto recent = parsed(read_file(recent_json()));
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0]["path"], "/x.html");
  }
}

TEST_F(WatchedFolders, RemoveOfAnUnlistedTextStillRewritesAndPrunes) {
  const std::string compact = R"([["/keep/a.html","a.html","",1]])";
  write_file(folders_json(), R"(["/a",   "/b"])");
  write_file(recent_json(), compact);
  ok_json("remove_watched_folder", {{"folder", "/a/"}});  // not normalised: "/a" stays
  // The folders file is still rewritten, in pretty form, though nothing was removed.
  EXPECT_EQ(read_file(folders_json()), "[\n  \"/a\",\n  \"/b\"\n]");
  // Nothing was under the prefix, so recent.json is left exactly as it was.
  EXPECT_EQ(read_file(recent_json()), compact);

  // /keep is not listed either, yet the one recent entry under it is pruned.
  ok_json("remove_watched_folder", {{"folder", "/keep"}});
  EXPECT_EQ(read_file(recent_json()), "[]");
}

TEST_F(WatchedFolders, RemoveIgnoresAnUnreadableRecentList) {
  write_file(folders_json(), R"(["/a"])");
  write_file(recent_json(), "garbage");
  // The remove succeeds, the unreadable list is left as it was, and the folder is still dropped.
  EXPECT_EQ(ok_json("remove_watched_folder", {{"folder", "/a"}}), "null");
  EXPECT_EQ(read_file(recent_json()), "garbage");
  EXPECT_EQ(read_file(folders_json()), "[]");
}

TEST_F(WatchedFolders, ScanListsHtmlFilesDirectlyInsideEachFolder) {
  const fs::path decks = make_folder("Decks");
  // Only regular files directly inside the folder, links to them included, with a .html or .htm
  // extension in exactly that case, are listed. talk.HTML, readme.txt, the bare .html name,
  // sub/inner.html, the old.html folder and the dangling link are not. The linked file keeps its
  // link's path but takes its target's time.
  write_file(decks / "talk.html", NATIVE_DECK);
  write_file(decks / "talk.HTML", NATIVE_DECK);
  write_file(decks / "notes.htm", SECTION_DECK);
  write_file(decks / "readme.txt", "x");
  write_file(decks / ".html", NATIVE_DECK);
  write_file(decks / "sub" / "inner.html", NATIVE_DECK);
  fs::create_directories(decks / "old.html");
  write_file(scratch() / "elsewhere.html", NATIVE_DECK);
  fs::create_symlink(scratch() / "elsewhere.html", decks / "linked.html");
  fs::create_symlink(scratch() / "missing.html", decks / "dangling.html");
  set_mtime(decks / "talk.html", 1'700'000'000);
  set_mtime(decks / "notes.htm", 1'700'000'100);
  set_mtime(scratch() / "elsewhere.html", 1'600'000'000);
  write_file(folders_json(), json::Json({decks.string()}).dump());

  // Newest first: notes.htm at 1'700'000'100 seconds is 2023-11-14T22:15:00Z, 100 seconds after
  // talk.html. slide_count is 0 in every row.
  EXPECT_EQ(ok_json("scan_watched_folders"),
            json::OrderedJson::array({
                                         {{"path", (decks / "notes.htm").string()},
                                          {"name", "notes.htm"},
                                          {"last_opened", "2023-11-14T22:15:00Z"},
                                          {"slide_count", 0},
                                          {"format", "frontend-slides"}},
                                         {{"path", (decks / "talk.html").string()},
                                          {"name", "talk.html"},
                                          {"last_opened", "2023-11-14T22:13:20Z"},
                                          {"slide_count", 0},
                                          {"format", "tessavaron"}},
                                         {{"path", (decks / "linked.html").string()},
                                          {"name", "linked.html"},
                                          {"last_opened", "2020-09-13T12:26:40Z"},
                                          {"slide_count", 0},
                                          {"format", "tessavaron"}},
                                     })
                .dump());
}

TEST_F(WatchedFolders, ScanJoinsTheFolderTextAsStored) {
  const fs::path decks = make_folder("Decks");
  write_file(decks / "a.html", NATIVE_DECK);
  // Folder texts are joined to file names as stored, with no second separator after a trailing
  // slash.
  write_file(folders_json(), json::Json({decks.string() + "/", decks.string()}).dump());
  auto scanned = parsed(ok_json("scan_watched_folders"));
  // The same folder under two texts gives its decks twice, each under its own text.
  ASSERT_EQ(scanned.size(), 2u);
  EXPECT_EQ(scanned[0]["path"], decks.string() + "/a.html");
  EXPECT_EQ(scanned[1]["path"], decks.string() + "/a.html");
}

TEST_F(WatchedFolders, ScanSortsNewestFirstKeepingFolderOrderForEqualTimesAndUndatedLast) {
  const fs::path first = make_folder("first");
  const fs::path second = make_folder("second");
  write_file(first / "old.html", NATIVE_DECK);
  write_file(first / "pre-1970.html", NATIVE_DECK);
  write_file(second / "same-b.html", NATIVE_DECK);
  write_file(first / "same-a.html", NATIVE_DECK);
  set_mtime(first / "old.html", 1'000'000'000);
  set_mtime(first / "pre-1970.html", -86'400);
  set_mtime(first / "same-a.html", 1'700'000'000);
  set_mtime(second / "same-b.html", 1'700'000'000);
  // The missing first folder is passed over without error.
  write_file(
      folders_json(),
      json::Json({(scratch() / "missing").string(), first.string(), second.string()}).dump());

  std::vector<std::pair<std::string, std::string>> listed;
  for (const auto& deck : parsed(ok_json("scan_watched_folders"))) {
    listed.emplace_back(deck["name"], deck["last_opened"]);
  }
  // same-a and same-b share a time, so folder order puts same-a first even though same-b was
  // written first. 1'000'000'000 seconds is 2001-09-09T01:46:40Z, and a time before 1970 gives an
  // empty stamp that sorts last.
  EXPECT_THAT(
      listed,
      ElementsAre(std::pair<std::string, std::string>{"same-a.html", "2023-11-14T22:13:20Z"},
                  std::pair<std::string, std::string>{"same-b.html", "2023-11-14T22:13:20Z"},
                  std::pair<std::string, std::string>{"old.html", "2001-09-09T01:46:40Z"},
                  std::pair<std::string, std::string>{"pre-1970.html", ""}));
}

TEST_F(WatchedFolders, ScanPassesOverEntriesWhoseMetadataCannotBeReadAndListsTheRest) {
  const fs::path decks = make_folder("Decks");
  const std::vector<std::string> names = {"a.html", "b.html", "c.html", "d.htm"};
  for (const auto& name : names) {
    write_file(decks / name, NATIVE_DECK);
  }
  // Entries whose metadata no one can read, root included.
  fs::create_symlink("loop.html", decks / "loop.html");
  // loop.html points at itself and dangling.html at nothing, so both fail to stat and are left
  // out, while the four real decks are listed.
  fs::create_symlink(scratch() / "missing.html", decks / "dangling.html");
  write_file(folders_json(), json::Json({decks.string()}).dump());

  std::vector<std::string> listed;
  for (const auto& deck : parsed(ok_json("scan_watched_folders"))) {
    listed.push_back(deck["name"]);
  }
  EXPECT_THAT(listed, UnorderedElementsAreArray(names));
}

TEST(SortByLastOpened, IsStableAndPutsEmptyLast) {
  std::vector<RecentFile> files = {{"1", "", "", 0, {}},
                                   {"2", "", "2024-01-01T00:00:00Z", 0, {}},
                                   {"3", "", "2023-01-01T00:00:00Z", 0, {}},
                                   {"4", "", "2024-01-01T00:00:00Z", 0, {}},
                                   {"5", "", "10000-01-01T00:00:00Z", 0, {}}};
  // Sorts in place, descending by the byte order of the stamp text, keeping ties in order and
  // putting empty stamps last; 2 and 4 tie and keep their order.
  sort_by_last_opened_desc(files);
  std::vector<std::string> order;
  order.reserve(files.size());
  for (const auto& file : files) {
    order.push_back(file.path);
  }
  // Byte order: a five-digit year sorts below "2024" by its first differing byte.
  EXPECT_THAT(order, ElementsAre("2", "4", "3", "5", "1"));
}

TEST(TrimUnicodeWhiteSpace, TrimsOnlyWhiteSpaceCodePoints) {
  // NEL, line separator, medium mathematical space and no-break space are all trimmed, while the
  // inner spaces stay.
  EXPECT_EQ(trim_unicode_white_space("\u0085\u2028 a b \u205F\u00A0"), "a b");
  EXPECT_EQ(trim_unicode_white_space("\u200Ba\u200B"),
            "\u200Ba\u200B");  // zero width space is not white space
  EXPECT_EQ(trim_unicode_white_space(" \t\r\n"), "");
  // A multi-byte letter beside trailing space is kept whole.
  EXPECT_EQ(trim_unicode_white_space("é "), "é");
}

}  // namespace
}  // namespace tessavaron::slides
