/*
 * Drives the validate_presentation and detect_file_format commands through the test command
 * bridge, each with a JSON argument object, and compares the exact JSON reply texts. The fixture
 * gives each test its own temporary home and decks folder, so files written in one test never
 * reach another. Three kinds of failure are covered: verdicts on deck contents, read failures that
 * fail the command, and argument errors. The last test also checks that neither command writes a
 * format cache.
 */
#include "deck/deck_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lib/command_bridge.hpp"
#include "lib/json.hpp"
#include "server/state.hpp"
#include "support/command_call.hpp"
#include "support/decks.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::deck {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

// Wraps the path as the single "path" key the commands read, using its native text form.
CommandReply call_with_path(std::string_view name, const fs::path& path) {
  return call(name, json::Json{{"path", path.string()}});
}

class DeckCommandsTest : public ::testing::Test {
 protected:
  // Writes the html under the given name in this test's decks folder and returns its full path, so
  // each case gets a file of its own.
  fs::path deck(const std::string& name, const std::string& html) const {
    fs::path path = decks_.path() / name;
    write_file(path, html);
    return path;
  }

  // home_ supplies data_dir(), which the argument test uses to look for a cache file.
  TempHome home_;
  TempDir decks_;
};

TEST_F(DeckCommandsTest, ValidatePresentationAnswersEveryVerdict) {
  struct Case {
    const char* name;
    std::string html;
    const char* reply;
  };
  // Each case pairs a deck with the exact reply text, so key order and null values are part of the
  // check. A generator marker alone names the format but still counts as invalid with no slides,
  // and an empty file has no supported format.
  const Case cases[] = {
      {"four-sections.html",
       R"(<section class="slide">1</section><section class="slide">2</section>)"
       R"(<section class="slide">3</section><section class="slide">4</section>)",
       R"({"valid":true,"slide_count":4,"error":null,"format":"frontend-slides"})"},
      {"marker-only.html", R"(<meta name="generator" content="tessavaron"><p>x</p>)",
       R"({"valid":false,"slide_count":0,"error":"No slides found in presentation.","format":"tessavaron"})"},
      {"plain.html", "<p>hello</p>",
       R"({"valid":false,"slide_count":0,"error":"Not a supported slide format.","format":null})"},
      {"one-div.html", R"(<div class="slide">only</div>)",
       R"({"valid":true,"slide_count":1,"error":null,"format":"tessavaron"})"},
      {"empty.html", "",
       R"({"valid":false,"slide_count":0,"error":"Not a supported slide format.","format":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandReply reply = call_with_path("validate_presentation", deck(c.name, c.html));
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.json, c.reply);
  }
  // A missing file is not a command failure: ok stays true and the verdict itself carries "File
  // not found".
  const CommandReply missing =
      call_with_path("validate_presentation", decks_.path() / "missing.html");
  EXPECT_TRUE(missing.ok);
  EXPECT_EQ(missing.json,
            R"({"valid":false,"slide_count":0,"error":"File not found","format":null})");
}

TEST_F(DeckCommandsTest, ValidatePresentationOnAFixtureDeck) {
  const CommandReply reply =
      call_with_path("validate_presentation", testing::fixture_deck("frontend-slides.html"));
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.json,
            R"({"valid":true,"slide_count":5,"error":null,"format":"frontend-slides"})");
}

TEST_F(DeckCommandsTest, ValidatePresentationOnAThirdPartyDeck) {
  const auto folder = testing::third_party_decks();
  // The third-party decks are optional, so without them the test is skipped rather than failed.
  if (!folder) {
    GTEST_SKIP() << testing::NO_THIRD_PARTY_DECKS;
  }
  const CommandReply reply = call_with_path("validate_presentation", *folder / "shower/index.html");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.json,
            R"({"valid":true,"slide_count":12,"error":null,"format":"frontend-slides"})");
}

TEST_F(DeckCommandsTest, DetectFileFormatNamesTheFormat) {
  struct Case {
    const char* name;
    std::string html;
    const char* reply;
  };
  const Case cases[] = {
      {"native.html", R"(<DIV class='slide'>A</DIV>)", R"("tessavaron")"},
      {"sections.html", R"(<section class="slide">A</section>)", R"("frontend-slides")"},
      {"marker.html", R"(<meta name="generator" content="tessavaron 3">)", R"("tessavaron")"},
      {"plain.html", "<p>x</p>", R"("unknown")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandReply reply = call_with_path("detect_file_format", deck(c.name, c.html));
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.json, c.reply);
  }
  // For a missing path detect_file_format answers "unknown" and succeeds, unlike the read failures
  // in the next test.
  const CommandReply missing = call_with_path("detect_file_format", decks_.path() / "nothing");
  EXPECT_TRUE(missing.ok);
  EXPECT_EQ(missing.json, R"("unknown")");
}

// A directory and a file holding the lone byte 0xE9, which is not valid UTF-8, both make either
// command fail, with the read error in the reply.
TEST_F(DeckCommandsTest, UnreadableFilesAreErrorsOfTheCommand) {
  const fs::path folder = decks_.path() / "folder.html";
  fs::create_directories(folder);
  const fs::path latin1 = deck("latin1.html", "<div class=\"slide\">caf\xE9</div>");
  for (const char* command : {"detect_file_format", "validate_presentation"}) {
    SCOPED_TRACE(command);
    const CommandReply on_folder = call_with_path(command, folder);
    EXPECT_FALSE(on_folder.ok);
    // The reply text is compared exactly, including error number 21 (EISDIR on Linux), so this
    // check depends on the platform's error numbering.
    EXPECT_EQ(on_folder.json, R"x("Failed to read file: Is a directory (os error 21)")x");
    const CommandReply on_latin1 = call_with_path(command, latin1);
    EXPECT_FALSE(on_latin1.ok);
    EXPECT_EQ(on_latin1.json, R"("Failed to read file: stream did not contain valid UTF-8")");
  }
}

TEST_F(DeckCommandsTest, ArgumentErrorsNameTheKeyAndTheCommandAndUseNoCache) {
  const CommandReply no_path = call("validate_presentation", json::Json::object());
  EXPECT_FALSE(no_path.ok);
  // Only a substring is matched, so the rest of the argument error's wording may change freely.
  EXPECT_NE(no_path.json.find("missing required key path"), std::string::npos) << no_path.json;
  const CommandReply wrong_type = call("detect_file_format", json::Json{{"path", 7}});
  EXPECT_FALSE(wrong_type.ok);
  EXPECT_NE(wrong_type.json.find("invalid args `path` for command `detect_file_format`"),
            std::string::npos)
      << wrong_type.json;
  // The front-end's camelCase key does not stand in for `path`.
  EXPECT_FALSE(call("detect_file_format", json::Json{{"filePath", "/x"}}).ok);

  // A cache file can only be written once the data folder exists. Creating it first means the
  // absence check below really shows that nothing was written.
  fs::create_directories(home_.data_dir());
  (void)call_with_path("validate_presentation", deck("a.html", R"(<div class="slide">A</div>)"));
  (void)call_with_path("detect_file_format", deck("b.html", R"(<div class="slide">A</div>)"));
  EXPECT_FALSE(fs::exists(home_.data_dir() / "format_cache.json"));
}

}  // namespace
}  // namespace tessavaron::deck
