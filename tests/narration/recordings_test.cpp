// The narration commands over real files in a temporary home folder.

#include "narration/recordings.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "lib/command_bridge.hpp"
#include "lib/deck_key.hpp"
#include "lib/timestamp.hpp"
#include "narration/base64.hpp"
#include "support/command_call.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::narration {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::read_file;
using testing::rejected;
using testing::resolved;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

// Every file below a folder with its content, to show that a refused call changed nothing.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  // A missing folder gives an empty map. Entries are keyed by path relative to the folder, with
  // folders marked <dir>, so two snapshots are equal only if no file was added, removed or
  // changed.
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) {
    return files;
  }
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    files[fs::relative(entry.path(), folder).string()] =
        entry.is_regular_file() ? read_file(entry.path()) : "<dir>";
  }
  return files;
}

class Recordings : public ::testing::Test {
 protected:
  // Each deck gets its own folder under the data folder's audio folder, named by deck_key of the
  // deck path exactly as given.
  fs::path folder() const { return home_.data_dir() / "audio" / deck_key(deck_); }
  json::Json meta() const { return json::Json::parse(read_file(folder() / "meta.json")); }

  // Sends the take through the command interface as the app would, with the bytes encoded as
  // base64.
  void save(std::uint64_t slide, const std::string& bytes, const std::string& ext,
            std::uint64_t duration = 1500) {
    resolved("save_audio", {{"filePath", deck_},
                            {"slideIndex", slide},
                            {"audioBase64", encode_base64(bytes)},
                            {"durationMs", duration},
                            {"ext", ext}});
  }
  json::Json load(std::uint64_t slide) const {
    return resolved("load_audio", {{"filePath", deck_}, {"slideIndex", slide}});
  }

  TempHome home_;
  std::string deck_ = "/decks/talk.html";
};

TEST_F(Recordings, SaveStoresTheBytesAndAnIndexEntryThatLoadGivesBack) {
  // The timestamps are fixed-width UTC text, so string order is time order, and before <=
  // recorded_at <= after brackets the save.
  const std::string before = format_utc_timestamp(unix_seconds_now());
  // The explicit length 9 keeps the NUL at offset 4 and the four bytes after it; a plain literal
  // would stop at the NUL.
  save(2, std::string("\x1A\x45\xDF\xA3\0take", 9), "webm", 4321);
  const std::string after = format_utc_timestamp(unix_seconds_now());

  EXPECT_EQ(read_file(folder() / "2.webm"), std::string("\x1A\x45\xDF\xA3\0take", 9));
  const std::string text = read_file(folder() / "meta.json");
  // The regex pins the exact pretty-printed index: a two-space indent, the keys in the order
  // duration_ms, recorded_at, ext, and slide numbers as string keys.
  const std::regex layout(
      "\\{\n  \"file_path\": \"/decks/talk.html\",\n  \"slides\": \\{\n    \"2\": \\{\n      "
      "\"duration_ms\": 4321,\n"
      "      \"recorded_at\": \"(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ)\",\n      \"ext\": "
      "\"webm\"\n    \\}\n  \\}\n\\}");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(text, match, layout)) << text;
  EXPECT_LE(before, match[1].str());
  EXPECT_GE(after, match[1].str());

  EXPECT_EQ(load(2), (json::Json{{"data", encode_base64(std::string("\x1A\x45\xDF\xA3\0take", 9))},
                                 {"ext", "webm"}}));
  // Two entries, 2.webm and meta.json, so no temporary file is left behind.
  EXPECT_EQ(snapshot(folder()).size(), 2u) << "no temporary file is left behind";
}

TEST_F(Recordings, ANewExtensionReplacesTheOldFile) {
  save(2, "first", "webm");
  // Saving the same slide with another extension removes the old file, while a later save with the
  // same extension overwrites it and updates the duration.
  save(2, "second", "wav");
  EXPECT_FALSE(fs::exists(folder() / "2.webm"));
  EXPECT_EQ(meta()["slides"]["2"]["ext"], "wav");
  save(2, "third", "wav", 99);
  EXPECT_EQ(read_file(folder() / "2.wav"), "third");
  EXPECT_EQ(meta()["slides"]["2"]["duration_ms"], 99);
  EXPECT_EQ(snapshot(folder()).size(), 2u);
}

TEST_F(Recordings, ASaveThatCannotBeWrittenLeavesTheEarlierTakePlayable) {
  save(2, "earlier take", "webm", 4000);
  // A folder in the new file's place: the write fails as on a full disk, after every check.
  fs::create_directory(folder() / "2.wav");
  const std::string error = rejected("save_audio", {{"filePath", deck_},
                                                    {"slideIndex", 2},
                                                    {"audioBase64", encode_base64("new take")},
                                                    {"durationMs", 900},
                                                    {"ext", "wav"}});
  // The old file, its index entry and load all still give the earlier take, so a failed write must
  // leave both the file and the index as they were.
  EXPECT_EQ(error.rfind("Failed to write audio file: ", 0), 0u) << error;
  EXPECT_EQ(read_file(folder() / "2.webm"), "earlier take");
  EXPECT_EQ(meta()["slides"]["2"]["ext"], "webm");
  EXPECT_EQ(meta()["slides"]["2"]["duration_ms"], 4000);
  EXPECT_EQ(load(2), (json::Json{{"data", encode_base64("earlier take")}, {"ext", "webm"}}));
}

TEST_F(Recordings, AnEmptyTakeIsStored) {
  // An empty base64 text decodes to zero bytes and still produces a file and an index entry.
  save(0, "", "ogg");
  EXPECT_TRUE(fs::exists(folder() / "0.ogg"));
  EXPECT_EQ(read_file(folder() / "0.ogg"), "");
  EXPECT_EQ(load(0), (json::Json{{"data", ""}, {"ext", "ogg"}}));
}

TEST_F(Recordings, LoadWithoutAnEntryLooksForTheDefaultExtension) {
  // Without an index entry, load still answers with empty data and webm. It looks for
  // <slide>.webm, so a file put there by hand is read.
  EXPECT_EQ(load(5), (json::Json{{"data", ""}, {"ext", "webm"}}));
  EXPECT_FALSE(fs::exists(home_.data_dir())) << "reading creates nothing";
  write_file(folder() / "5.webm", "stray");
  EXPECT_EQ(load(5), (json::Json{{"data", encode_base64("stray")}, {"ext", "webm"}}));
}

TEST_F(Recordings, AnEntryWithoutExtCountsAsWebmAndOneWithoutRequiredFieldsBlocksTheDeck) {
  // The entry lacks ext and carries an unknown field. The unknown field is accepted and left out
  // of the listing, and the missing ext is reported as webm.
  write_file(
      folder() / "meta.json",
      R"({"file_path":"/decks/talk.html","slides":{"1":{"duration_ms":5,"recorded_at":"2026-03-01T09:05:00Z","extra":1}}})");
  write_file(folder() / "1.webm", "take");
  EXPECT_EQ(load(1), (json::Json{{"data", encode_base64("take")}, {"ext", "webm"}}));
  EXPECT_EQ(call("list_audio_slides", {{"filePath", deck_}}).json,
            R"({"1":{"duration_ms":5,"recorded_at":"2026-03-01T09:05:00Z","ext":"webm"}})");

  // Each broken index is refused by every command that reads it, save and delete included. The
  // cause is matched as a substring, so the empty cause of the byte-order-mark case matches any
  // message.
  const std::pair<const char*, const char*> broken[] = {
      {R"({"file_path":"x","slides":{"1":{"recorded_at":"t"}}})", "missing field `duration_ms`"},
      {R"({"file_path":"x","slides":{"1":{"duration_ms":1}}})", "missing field `recorded_at`"},
      {R"({"slides":{}})", "missing field `file_path`"},
      {R"({"file_path":"x"})", "missing field `slides`"},
      {R"({"file_path":"x","slides":{"1":{"duration_ms":-1,"recorded_at":"t"}}})", "duration_ms"},
      {R"({"file_path":"x","file_path":"y","slides":{}})", "duplicate field `file_path`"},
      {"\xEF\xBB\xBF{\"file_path\":\"x\",\"slides\":{}}", ""},
  };
  for (const auto& [content, cause] : broken) {
    write_file(folder() / "meta.json", content);
    const auto files = snapshot(folder());
    for (const auto& error :
         {rejected("load_audio", {{"filePath", deck_}, {"slideIndex", 1}}),
          rejected("list_audio_slides", {{"filePath", deck_}}),
          rejected("delete_audio", {{"filePath", deck_}, {"slideIndex", 1}}),
          rejected("export_audio",
                   {{"filePath", deck_}, {"slideIndex", 1}, {"destPath", "/tmp/never"}}),
          rejected("save_audio", {{"filePath", deck_},
                                  {"slideIndex", 1},
                                  {"audioBase64", "AA=="},
                                  {"durationMs", 1},
                                  {"ext", "wav"}})}) {
      EXPECT_TRUE(error.starts_with("Failed to parse audio meta: ")) << error;
      EXPECT_NE(error.find(cause), std::string::npos) << error;
    }
    EXPECT_EQ(snapshot(folder()), files) << "a broken index is never overwritten: " << content;
  }
  // Bytes that are not UTF-8 fail while reading, with another prefix, yet delete_all_audio still
  // succeeds and removes the whole deck folder.
  write_file(folder() / "meta.json", "{\"file_path\":\"\xFF\",\"slides\":{}}");
  EXPECT_TRUE(rejected("list_audio_slides", {{"filePath", deck_}})
                  .starts_with("Failed to read audio meta: "));
  EXPECT_TRUE(resolved("delete_all_audio", {{"filePath", deck_}}).is_null());
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(Recordings, AHandEditedExtensionNeverReachesOutsideTheFolder) {
  // A file beside the audio folders that an entry's extension tries to name.
  const fs::path victim = home_.data_dir() / "audio" / "victim";
  write_file(victim, "keep me");
  // Each extension holds a separator, a dot, a colon or nothing at all. An index holding any of
  // them counts as broken, so load fails with the parse error.
  for (const char* ext : {"/../../victim", "./../../victim", "../x", "a/b", "a.b", "c:", ""}) {
    const json::Json stored = {
        {"file_path", deck_},
        {"slides", {{"0", {{"duration_ms", 1}, {"recorded_at", "t"}, {"ext", ext}}}}}};
    write_file(folder() / "meta.json", stored.dump());
    EXPECT_TRUE(rejected("load_audio", {{"filePath", deck_}, {"slideIndex", 0}})
                    .starts_with("Failed to parse audio meta: "))
        << ext;
    // The other commands are called only for their effect on disk: whatever they answer, the file
    // beside the audio folders keeps its content and nothing is exported.
    rejected(
        "export_audio",
        {{"filePath", deck_}, {"slideIndex", 0}, {"destPath", (home_.path() / "out").string()}});
    rejected("delete_audio", {{"filePath", deck_}, {"slideIndex", 0}});
    rejected("save_audio", {{"filePath", deck_},
                            {"slideIndex", 0},
                            {"audioBase64", "AA=="},
                            {"durationMs", 1},
                            {"ext", "wav"}});
    EXPECT_EQ(read_file(victim), "keep me") << ext;
    EXPECT_FALSE(fs::exists(home_.path() / "out"));
  }
}

TEST_F(Recordings, ARefusedTakeChangesNothingOnDisk) {
  save(1, "kept", "webm");
  // The snapshot covers the whole home, so a refused take must leave every folder as it was, not
  // only the deck's.
  const auto files = snapshot(home_.path());
  struct Case {
    std::string base64;
    std::string ext;
    const char* error_start;
  };
  // There are two groups of cases. One holds base64 texts the strict decoder refuses; the other
  // holds extensions that are empty, are .., or hold a dot, a separator, a colon or a byte outside
  // ASCII. Each group is refused with its own error prefix.
  const Case cases[] = {
      {"Zm9v\nYmFy", "webm", "Failed to decode audio data: "},
      {"Zg", "webm", "Failed to decode audio data: "},
      {"Zm9-", "webm", "Failed to decode audio data: "},
      {"Zm9_", "webm", "Failed to decode audio data: "},
      {"Zm9v", "../x", "Invalid audio file extension"},
      {"Zm9v", "a/b", "Invalid audio file extension"},
      {"Zm9v", "a.b", "Invalid audio file extension"},
      {"Zm9v", "c:", "Invalid audio file extension"},
      {"Zm9v", "", "Invalid audio file extension"},
      {"Zm9v", "..", "Invalid audio file extension"},
      {"Zm9v",
       "w\xC3\xA9"
       "bm",
       "Invalid audio file extension"},
  };
  for (const auto& c : cases) {
    const std::string error = rejected("save_audio", {{"filePath", deck_},
                                                      {"slideIndex", 1},
                                                      {"audioBase64", c.base64},
                                                      {"durationMs", 1},
                                                      {"ext", c.ext}});
    EXPECT_TRUE(error.starts_with(c.error_start)) << error;
    EXPECT_EQ(snapshot(home_.path()), files) << c.base64 << " " << c.ext;
  }
  // A refused take of a deck never recorded does not even create the folder.
  TempHome fresh;
  rejected("save_audio", {{"filePath", deck_},
                          {"slideIndex", 1},
                          {"audioBase64", "Zm9v"},
                          {"durationMs", 1},
                          {"ext", "a.b"}});
  EXPECT_FALSE(fs::exists(fresh.data_dir()));
}

TEST_F(Recordings, ATakeThatIsNoTextIsRefusedBeforeTheLaterArguments) {
  const std::string prefix = "invalid args `audioBase64` for command `save_audio`: ";
  // Every case pairs a bad or missing audioBase64 with another bad or missing argument, such as
  // durationMs "x" or ext 1. The error always names audioBase64, so it is checked before the
  // others.
  const struct {
    json::Json arguments;
    std::string error;
  } cases[] = {
      {{{"filePath", deck_}, {"slideIndex", 1}, {"durationMs", "x"}, {"ext", "wav"}},
       prefix + "command save_audio missing required key audioBase64"},
      {{{"filePath", deck_}, {"slideIndex", 1}, {"audioBase64", nullptr}, {"ext", 1}},
       prefix + "invalid type: null, expected a string"},
      {{{"filePath", deck_}, {"slideIndex", 1}, {"audioBase64", 5}, {"durationMs", 1}},
       prefix + "invalid type: integer `5`, expected a string"},
      {{{"filePath", deck_}, {"slideIndex", 1}, {"audioBase64", {"AA=="}}, {"ext", "wav"}},
       prefix + "invalid type: sequence, expected a string"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rejected("save_audio", c.arguments), c.error) << c.arguments.dump();
  }
  // None of these refusals at argument level creates the data folder.
  EXPECT_FALSE(fs::exists(home_.data_dir()));
}

TEST_F(Recordings, TheSizeLimitIsOneHundredMebibytesOfDecodedBytes) {
  save(1, "earlier", "webm");
  const auto files = snapshot(folder());
  // One byte past the limit; the limit applies to decoded bytes, not to the length of the base64
  // text.
  std::string take(AUDIO_SIZE_LIMIT + 1, '\x5A');
  // Called directly: a JSON copy of 140 MB of text adds nothing to what is tested here.
  const Status refused = save_audio(deck_, 1, encode_base64(take), 1, "wav");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Audio data exceeds maximum allowed size (100 MB)");
  EXPECT_EQ(snapshot(folder()), files);
  // A text over the limit that is no base64 says so first, as the decoder would.
  std::string broken = encode_base64(take);
  // The '-' is byte 45. Placed in the middle of the text, it is reported with its offset, even
  // though the decoded size would also be over the limit.
  broken[broken.size() / 2] = '-';
  const Status undecodable = save_audio(deck_, 1, broken, 1, "wav");
  ASSERT_FALSE(undecodable);
  EXPECT_EQ(undecodable.error(), "Failed to decode audio data: invalid byte 45 at offset " +
                                     std::to_string(broken.size() / 2));
  EXPECT_EQ(snapshot(folder()), files);

  // Dropping one byte leaves exactly AUDIO_SIZE_LIMIT bytes, which is accepted and replaces the
  // earlier webm take.
  take.pop_back();
  ASSERT_TRUE(save_audio(deck_, 1, encode_base64(take), 1, "wav"))
      << "exactly the limit is accepted";
  EXPECT_EQ(fs::file_size(folder() / "1.wav"), AUDIO_SIZE_LIMIT);
  EXPECT_FALSE(fs::exists(folder() / "1.webm"));
}

TEST_F(Recordings, DeleteRemovesTheIndexedTakeOrTheUsualStrays) {
  save(0, "zero", "wav");
  save(3, "three", "webm");
  // Deleting an indexed take removes its file and its entry; slide 3's entry stays as it was.
  EXPECT_TRUE(resolved("delete_audio", {{"filePath", deck_}, {"slideIndex", 0}}).is_null());
  EXPECT_FALSE(fs::exists(folder() / "0.wav"));
  EXPECT_EQ(meta()["slides"], (json::Json{{"3", meta()["slides"]["3"]}}));

  // Slide 1 has no entry, so delete falls back to a fixed set of extensions: the webm, mp4 and wav
  // files go, and ogg is not among them.
  for (const char* name : {"1.webm", "1.mp4", "1.wav", "1.ogg"}) {
    write_file(folder() / name, "stray");
  }
  resolved("delete_audio", {{"filePath", deck_}, {"slideIndex", 1}});
  EXPECT_FALSE(fs::exists(folder() / "1.webm"));
  EXPECT_FALSE(fs::exists(folder() / "1.mp4"));
  EXPECT_FALSE(fs::exists(folder() / "1.wav"));
  EXPECT_TRUE(fs::exists(folder() / "1.ogg"));
  EXPECT_TRUE(fs::exists(folder() / "3.webm"));
}

TEST_F(Recordings, DeleteOnADeckWithoutRecordingsWritesAnEmptyIndex) {
  // Even with nothing to delete, the command creates the deck folder and writes an index with no
  // slides.
  resolved("delete_audio", {{"filePath", deck_}, {"slideIndex", 4}});
  EXPECT_EQ(read_file(folder() / "meta.json"),
            "{\n  \"file_path\": \"/decks/talk.html\",\n  \"slides\": {}\n}");
}

TEST_F(Recordings, ExportCopiesTheTakeOverAnExistingFile) {
  TempDir out;
  write_file(out.path() / "take.webm", "old content that is longer");
  // Before any save there is nothing to export, and the refusal says so.
  EXPECT_EQ(rejected("export_audio", {{"filePath", deck_},
                                      {"slideIndex", 0},
                                      {"destPath", (out.path() / "take.webm").string()}}),
            "No audio recording found for this slide");
  save(0, "new", "webm");
  resolved(
      "export_audio",
      {{"filePath", deck_}, {"slideIndex", 0}, {"destPath", (out.path() / "take.webm").string()}});
  // The destination holds exactly the new bytes, so no tail of its longer old content remains.
  EXPECT_EQ(read_file(out.path() / "take.webm"), "new");
  // A folder as the destination cannot be written, and the error keeps the export prefix.
  EXPECT_TRUE(rejected("export_audio",
                       {{"filePath", deck_}, {"slideIndex", 0}, {"destPath", out.path().string()}})
                  .starts_with("Failed to export audio: "));
}

TEST_F(Recordings, ListAndDeleteAll) {
  // On a deck with nothing recorded, the listing is an empty object and delete_all succeeds, and
  // neither creates a folder.
  EXPECT_EQ(call("list_audio_slides", {{"filePath", deck_}}).json, "{}");
  EXPECT_TRUE(resolved("delete_all_audio", {{"filePath", deck_}}).is_null());
  EXPECT_FALSE(fs::exists(home_.data_dir())) << "neither creates anything";

  save(0, "a", "webm", 10);
  save(12, "b", "mp4", 20);
  const json::Json listed = resolved("list_audio_slides", {{"filePath", deck_}});
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed["12"]["ext"], "mp4");
  EXPECT_EQ(listed["12"]["duration_ms"], 20);
  // The raw reply is compact JSON with duration_ms first in each entry.
  const std::string reply = call("list_audio_slides", {{"filePath", deck_}}).json;
  EXPECT_NE(reply.find("{\"duration_ms\":10,\"recorded_at\":\""), std::string::npos) << reply;

  // Only the deck's folder goes; the shared audio folder stays.
  resolved("delete_all_audio", {{"filePath", deck_}});
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_TRUE(fs::exists(home_.data_dir() / "audio"));
}

TEST_F(Recordings, EachSpellingOfAPathIsADeckOfItsOwn) {
  save(0, "a", "webm");
  // The doubled slash gives another deck key, so the take saved under the plain path is not found
  // and load gives the default answer.
  EXPECT_EQ(resolved("load_audio", {{"filePath", "/decks//talk.html"}, {"slideIndex", 0}}),
            (json::Json{{"data", ""}, {"ext", "webm"}}));
}

TEST_F(Recordings, ArgumentsOfTheWrongTypeRunNothing) {
  // durationMs 1234.5 is no integer, so the command is refused with an error naming the argument
  // and nothing is written.
  EXPECT_NE(rejected("save_audio", {{"filePath", deck_},
                                    {"slideIndex", 0},
                                    {"audioBase64", "AA=="},
                                    {"durationMs", 1234.5},
                                    {"ext", "webm"}})
                .find("durationMs"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(home_.data_dir()));
}

}  // namespace
}  // namespace tessavaron::narration
