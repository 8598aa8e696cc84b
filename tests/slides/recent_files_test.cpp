/*
 * Exercises the recent-files commands and checks recent.json in the data folder byte for byte. An
 * add puts the deck first with the current UTC second and a null format, and keeps at most twenty
 * entries; a remove drops every entry whose path text matches exactly. get_recent_files adds each
 * deck's format to its reply only. An unparsable list fails the reader but is replaced by either
 * writer, whereas invalid UTF-8 fails adds too. delete_file removes an HTML deck and then its
 * entry, and recent_file_name is tested directly on path texts.
 */
#include "slides/recent_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "slides/library_fixture.hpp"

namespace tessavaron::slides {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using testing::read_file;
using ::testing::StartsWith;
using testing::write_file;

// Whole-second UTC stamps such as 2024-01-01T00:00:00Z. MatchesRegex must match the entire string,
// so a stamp with fractions or an offset fails.
constexpr const char* TIMESTAMP = "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z";

json::Json parsed(const std::string& text) { return json::Json::parse(text); }

class RecentFiles : public testing::LibraryTest {
 protected:
  std::filesystem::path recent_json() const { return data_dir() / "recent.json"; }
  void add(const std::string& path, std::uint64_t slides = 1) {
    ok_json("add_recent_file", {{"path", path}, {"slideCount", slides}});
  }
  // Paths come back in file order, which is newest first because each add inserts at the front.
  std::vector<std::string> stored_paths() const {
    std::vector<std::string> paths;
    for (const auto& entry : parsed(read_file(recent_json()))) {
      paths.push_back(entry["path"]);
    }
    return paths;
  }
};

TEST_F(RecentFiles, AddWritesThePrettyFileAndGetRepliesWithFormats) {
  EXPECT_FALSE(std::filesystem::exists(data_dir()));
  // The data folder is made on demand, and a successful add answers JSON null.
  EXPECT_EQ(ok_json("add_recent_file", {{"path", "/decks/talk.html"}, {"slideCount", 7}}), "null");

  const std::string text = read_file(recent_json());
  auto file = parsed(text);
  ASSERT_EQ(file.size(), 1u);
  const std::string stamp = file[0]["last_opened"];
  EXPECT_THAT(stamp, MatchesRegex(TIMESTAMP));
  // The exact layout: two-space indent, keys in a fixed order, format stored as null and no
  // trailing newline.
  EXPECT_EQ(text,
            "[\n"
            "  {\n"
            "    \"path\": \"/decks/talk.html\",\n"
            "    \"name\": \"talk.html\",\n"
            "    \"last_opened\": \"" +
                stamp +
                "\",\n"
                "    \"slide_count\": 7,\n"
                "    \"format\": null\n"
                "  }\n"
                "]");

  // A missing deck has no format to detect.
  EXPECT_EQ(ok_json("get_recent_files"),
            R"([{"path":"/decks/talk.html","name":"talk.html","last_opened":")" + stamp +
                R"(","slide_count":7,"format":"unknown"}])");
  // The formats live in the reply only.
  EXPECT_EQ(read_file(recent_json()), text);
}

TEST_F(RecentFiles, GetWithoutFileIsEmptyAndCreatesNothing) {
  EXPECT_EQ(ok_json("get_recent_files"), "[]");
  EXPECT_FALSE(std::filesystem::exists(data_dir()));
}

TEST_F(RecentFiles, ReaddingMovesTheEntryToTheTopWithNewCountAndNoFormat) {
  // The entries carry an old stamp and a stored format. /c.html has no format key at all, which
  // the reader accepts.
  write_file(recent_json(), R"([
    {"path": "/a.html", "name": "a.html", "last_opened": "2020-01-01T00:00:00Z", "slide_count": 1, "format": "tessavaron"},
    {"path": "/b.html", "name": "b.html", "last_opened": "2020-01-01T00:00:00Z", "slide_count": 2, "format": "tessavaron"},
    {"path": "/c.html", "name": "c.html", "last_opened": "2020-01-01T00:00:00Z", "slide_count": 3}
  ])");
  // Re-adding /b.html moves it to the front with count 9, a fresh stamp and its format cleared to
  // null. The other entries keep their order and their stored formats.
  add("/b.html", 9);
  auto file = parsed(read_file(recent_json()));
  ASSERT_EQ(file.size(), 3u);
  EXPECT_EQ(file[0]["path"], "/b.html");
  EXPECT_EQ(file[0]["slide_count"], 9);
  EXPECT_TRUE(file[0]["format"].is_null());
  EXPECT_NE(file[0]["last_opened"], "2020-01-01T00:00:00Z");
  EXPECT_EQ(file[1]["path"], "/a.html");
  EXPECT_EQ(file[1]["format"], "tessavaron");
  EXPECT_EQ(file[2]["path"], "/c.html");
}

// Twenty-one adds: the cap drops /deck1.html, the oldest, leaving /deck21.html first and
// /deck2.html last.
TEST_F(RecentFiles, KeepsTwentyNewestAfterAnAdd) {
  for (int i = 1; i <= 21; ++i) {
    add("/deck" + std::to_string(i) + ".html");
  }
  auto paths = stored_paths();
  ASSERT_EQ(paths.size(), 20u);
  EXPECT_EQ(paths.front(), "/deck21.html");
  EXPECT_EQ(paths.back(), "/deck2.html");
}

TEST_F(RecentFiles, AHandWrittenLongListIsReturnedWholeAndCutByTheNextAdd) {
  json::Json list = json::Json::array();
  // Thirty entries with empty stamps and no format key. The reader returns all of them, and
  // trimming happens only when an add writes, which cuts 31 entries to 20.
  for (int i = 0; i < 30; ++i) {
    list.push_back({{"path", "/d" + std::to_string(i)},
                    {"name", "d"},
                    {"last_opened", ""},
                    {"slide_count", 0}});
  }
  write_file(recent_json(), list.dump());
  EXPECT_EQ(parsed(ok_json("get_recent_files")).size(), 30u);
  add("/new.html");
  EXPECT_EQ(stored_paths().size(), 20u);
}

TEST_F(RecentFiles, PathsAreComparedByteForByte) {
  // Texts that differ only in case, in separator or by a trailing slash count as four distinct
  // entries. Newest first reverses the loop's order, and the remove takes only the exact match.
  for (const char* path : {"/Decks/a.html", "/decks/a.html", "\\decks\\a.html", "/decks/a.html/"}) {
    add(path);
  }
  EXPECT_EQ(stored_paths(), (std::vector<std::string>{"/decks/a.html/", "\\decks\\a.html",
                                                      "/decks/a.html", "/Decks/a.html"}));
  ok_json("remove_recent_file", {{"path", "/decks/a.html"}});
  EXPECT_EQ(stored_paths(),
            (std::vector<std::string>{"/decks/a.html/", "\\decks\\a.html", "/Decks/a.html"}));
}

TEST_F(RecentFiles, RemoveDropsEveryRepeatAndAlwaysRewrites) {
  // Rows may be four-element arrays. /x.html appears twice and both copies go, and the file is
  // written back as objects.
  write_file(recent_json(),
             R"([["/x.html","x.html","",1],["/y.html","y.html","",1],["/x.html","x.html","",2]])");
  ok_json("remove_recent_file", {{"path", "/x.html"}});
  EXPECT_EQ(stored_paths(), std::vector<std::string>{"/y.html"});
  // Removing a path that is not listed still succeeds, and the list keeps its pretty object
  // layout.
  ok_json("remove_recent_file", {{"path", "/not-listed.html"}});
  EXPECT_THAT(read_file(recent_json()), StartsWith("[\n  {\n    \"path\": \"/y.html\""));
}

TEST_F(RecentFiles, RemoveWithoutFileCreatesNothing) {
  EXPECT_EQ(ok_json("remove_recent_file", {{"path", "/x.html"}}), "null");
  EXPECT_FALSE(std::filesystem::exists(data_dir()));
}

TEST_F(RecentFiles, UnparsableFilesFailTheReaderAndAreReplacedByTheWriters) {
  // Three kinds of unparsable list: not JSON, an object instead of an array, and a record missing
  // fields. Each one fails get, yet an add replaces it with a one-entry list and a remove writes
  // an empty one.
  for (const char* bad : {"not json", R"({"path": "/a.html"})", R"([{"path": "/a.html"}])"}) {
    SCOPED_TRACE(bad);
    write_file(recent_json(), bad);
    EXPECT_THAT(error_text("get_recent_files"), StartsWith("Failed to parse recent files: "));
    add("/fresh.html");
    EXPECT_EQ(stored_paths(), std::vector<std::string>{"/fresh.html"});

    write_file(recent_json(), bad);
    ok_json("remove_recent_file", {{"path", "/fresh.html"}});
    EXPECT_EQ(read_file(recent_json()), "[]");
  }
}

TEST_F(RecentFiles, InvalidUtf8IsAReadFailure) {
  // A lone 0xE9 byte is not valid UTF-8. Unlike a parse failure this is a read error, and it fails
  // add as well, so the file is not replaced.
  write_file(recent_json(), "[\"\xE9\"]");
  EXPECT_THAT(error_text("get_recent_files"), StartsWith("Failed to read recent files: "));
  EXPECT_THAT(error_text("add_recent_file", {{"path", "/a.html"}, {"slideCount", 1}}),
              StartsWith("Failed to read recent files: "));
}

TEST_F(RecentFiles, ReadsRecordsStrictly) {
  struct Case {
    const char* content;
    const char* error;  // nullptr: readable
  };
  // Records may be objects with unknown keys, or arrays of four or five elements. Refused are a
  // three-element array, a missing name, a negative or fractional count, a repeated key, a bare
  // string and trailing text. Each refusal carries the parse prefix plus the fragment in the
  // second column.
  const Case cases[] = {
      {R"([{"path":"/a","name":"a","last_opened":"","slide_count":1,"extra":[1,2]}])", nullptr},
      {R"([{"path":"/a","name":"a","last_opened":"","slide_count":1,"format":null}])", nullptr},
      {R"([["/a","a","",1]])", nullptr},
      {R"([["/a","a","",1,"tessavaron"]])", nullptr},
      {R"([["/a","a","",1,null]])", nullptr},
      {R"([["/a","a",""]])", "invalid length 3, expected struct RecentFile with 5 elements"},
      {R"([{"path":"/a","last_opened":"","slide_count":1}])", "missing field `name`"},
      {R"([{"path":"/a","name":"a","last_opened":"","slide_count":-1}])", "slide_count"},
      {R"([{"path":"/a","name":"a","last_opened":"","slide_count":1.5}])", "slide_count"},
      {R"([{"path":"/a","path":"/b","name":"a","last_opened":"","slide_count":1}])", "path"},
      {R"(["just text"])", "struct RecentFile"},
      {R"([{"path":"/a","name":"a","last_opened":"","slide_count":1}] x)", "Failed to parse"},
  };
  for (const auto& [content, error] : cases) {
    SCOPED_TRACE(content);
    write_file(recent_json(), content);
    CommandReply reply = call("get_recent_files");
    if (error == nullptr) {
      ASSERT_TRUE(reply.ok) << reply.json;
      EXPECT_EQ(parsed(reply.json)[0]["path"], "/a");
    } else {
      ASSERT_FALSE(reply.ok);
      EXPECT_THAT(reply.json, HasSubstr("Failed to parse recent files: "));
      EXPECT_THAT(reply.json, HasSubstr(error));
    }
  }
}

TEST_F(RecentFiles, UnknownKeysAreDroppedByTheNextWrite) {
  write_file(recent_json(),
             R"([{"path":"/a","name":"a","last_opened":"t","slide_count":1,"pinned":true}])");
  // Only the known fields are written back, so the pinned key is gone once the add rewrites the
  // list.
  add("/b.html");
  EXPECT_THAT(read_file(recent_json()), Not(HasSubstr("pinned")));
}

TEST(RecentFileName, TakesTheLastComponentOfEitherSeparator) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\Decks\\talk.html", "talk.html"},
      {"https://example.com/x/talk.html", "talk.html"},
      {"C:\\Decks\\", "Decks"},
      {"/home/me/decks//", "decks"},
      {"/home/me/talk.html/.", "talk.html"},
      {"C:\\", "C:\\"},
      {"C:", "C:"},
      {"/", "/"},
      {"", ""},
      {"/decks/..", "/decks/.."},
      {"talk.html", "talk.html"},
      {"https://example.com", "example.com"},
  };
  for (const auto& [path, name] : cases) {
    EXPECT_EQ(recent_file_name(path), name) << path;
  }
}

TEST_F(RecentFiles, DeleteRemovesTheFileAndItsEntry) {
  auto deck = scratch() / "talk.html";
  write_file(deck, "<html></html>");
  add(deck.string());
  add("/other.html");
  EXPECT_EQ(ok_json("delete_file", {{"path", deck.string()}}), "null");
  EXPECT_FALSE(std::filesystem::exists(deck));
  EXPECT_EQ(stored_paths(), std::vector<std::string>{"/other.html"});
}

TEST_F(RecentFiles, DeleteOnlyTouchesHtmlFiles) {
  // The extension check is case-sensitive. .HTML, other extensions, no extension, a bare .html
  // name and a .bak ending are all refused with a fixed message, and the file stays; a.htm and
  // ..html are accepted.
  for (const char* name : {"talk.HTML", "notes.txt", "noextension", ".html", "talk.html.bak"}) {
    auto file = scratch() / name;
    write_file(file, "x");
    EXPECT_EQ(error_text("delete_file", {{"path", file.string()}}),
              "Can only delete HTML presentation files");
    EXPECT_TRUE(std::filesystem::exists(file)) << name;
  }
  for (const char* name : {"a.htm", "..html"}) {
    auto file = scratch() / name;
    write_file(file, "x");
    ok_json("delete_file", {{"path", file.string()}});
    EXPECT_FALSE(std::filesystem::exists(file)) << name;
  }
}

TEST_F(RecentFiles, DeletingAMissingDeckStillForgetsIt) {
  // The file never existed, yet the delete succeeds and the entry goes, leaving an empty list.
  add("/gone/talk.html");
  EXPECT_EQ(ok_json("delete_file", {{"path", "/gone/talk.html"}}), "null");
  EXPECT_EQ(read_file(recent_json()), "[]");
}

TEST_F(RecentFiles, DeleteWithoutRecentFileCreatesNone) {
  auto deck = scratch() / "talk.html";
  write_file(deck, "x");
  ok_json("delete_file", {{"path", deck.string()}});
  EXPECT_FALSE(std::filesystem::exists(deck));
  EXPECT_FALSE(std::filesystem::exists(recent_json()));
}

TEST_F(RecentFiles, AFolderNamedLikeADeckIsNotDeleted) {
  auto folder = scratch() / "folder.html";
  std::filesystem::create_directories(folder);
  add(folder.string());
  // Removal of a folder fails and the error is reported. The listed entry is kept along with the
  // folder.
  EXPECT_THAT(error_text("delete_file", {{"path", folder.string()}}),
              StartsWith("Failed to delete file: "));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(stored_paths(), std::vector<std::string>{folder.string()});
}

TEST_F(RecentFiles, ArgumentsAreChecked) {
  // A missing or negative slideCount and a missing path are refused with the key named, before any
  // list is written.
  EXPECT_THAT(error_text("add_recent_file", {{"path", "/a.html"}}), HasSubstr("slideCount"));
  EXPECT_THAT(error_text("add_recent_file", {{"path", "/a.html"}, {"slideCount", -1}}),
              HasSubstr("slideCount"));
  EXPECT_THAT(error_text("remove_recent_file"), HasSubstr("path"));
  EXPECT_FALSE(std::filesystem::exists(recent_json()));
}

TEST_F(RecentFiles, TheFileIsReplacedNotRewrittenInPlace) {
  add("/first.html");
  // A second name for the old file keeps its old content: the list went to a new file that was
  // renamed into place, so a reader holding the old one never sees a half-written list.
  auto old_link = scratch() / "old-recent.json";
  std::filesystem::create_directories(scratch());
  // The hard link shares the old file's contents. Had the add rewritten that file in place, the
  // link would show the new list.
  std::filesystem::create_hard_link(recent_json(), old_link);
  const std::string before = read_file(old_link);
  add("/second.html");
  EXPECT_EQ(read_file(old_link), before);
  EXPECT_EQ(stored_paths(), (std::vector<std::string>{"/second.html", "/first.html"}));
  // No temporary file is left behind.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(data_dir())) {
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

TEST_F(RecentFiles, FileSystemFailuresAreReported) {
  // A folder where recent.json belongs cannot be read as the list.
  std::filesystem::create_directories(recent_json());
  EXPECT_THAT(error_text("add_recent_file", {{"path", "/b.html"}, {"slideCount", 1}}),
              StartsWith("Failed to read recent files: "));
  EXPECT_THAT(error_text("get_recent_files"), StartsWith("Failed to read recent files: "));
  std::filesystem::remove_all(data_dir());

  // A file where the data folder belongs.
  write_file(data_dir(), "");
  // An add must create the data folder first, and a file of that name makes that step fail with
  // its own message.
  EXPECT_THAT(error_text("add_recent_file", {{"path", "/b.html"}, {"slideCount", 1}}),
              StartsWith("Failed to create config directory: "));
}

}  // namespace
}  // namespace tessavaron::slides
