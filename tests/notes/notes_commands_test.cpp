// The notes commands over real files in a temporary home folder.

#include <gtest/gtest.h>

#include <sstream>

#include "lib/command_bridge.hpp"
#include "lib/deck_key.hpp"
#include "notes/notes.hpp"
#include "support/command_call.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::notes {
namespace {

using testing::read_file;
using testing::rejected;
using testing::resolved;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

// Each test gets its own temporary home, whose data folder holds the note stores, and a separate
// temporary folder for the decks themselves.
class NotesCommands : public ::testing::Test {
 protected:
  std::filesystem::path store_of(const std::string& deck) const {
    // The store name comes from deck_key over the full path string that deck() returns, which is
    // the same string the tests send as filePath.
    return home_.data_dir() / "notes" / (deck_key(deck) + ".json");
  }
  std::string deck(const std::string& name, const std::string& text) const {
    // Writing to a name that already exists overwrites it, which the tests use to change a deck
    // after it has been loaded.
    write_file(decks_.path() / name, text);
    return (decks_.path() / name).string();
  }
  static json::Json load(const std::string& deck) {
    // Returns the object the command resolves with: slide indexes as string keys, note text as
    // values.
    return resolved("load_notes", {{"filePath", deck}});
  }

  TempHome home_;
  TempDir decks_;
};

// Two slides carry notes in script elements of class slide-notes. The second element has no type
// attribute and its note is still read. The first block shows how notes are rendered: title in
// bold, a blank line, the script, a blank line, then one "- " line for each entry in notes.
const char* embedded_deck =
    "<html><body>\n"
    "<section class=\"slide\" data-slide=\"0\"><h1>Hi</h1>\n"
    "  <script type=\"application/json\" class=\"slide-notes\">\n"
    "    {\"title\": \"Intro\", \"script\": \"Hello all.\", \"notes\": [\"one\", \"two\"]}\n"
    "  </script>\n"
    "</section>\n"
    "<section class=\"slide\" data-slide=\"1\"><script "
    "class=\"slide-notes\">{\"script\":\"Bye\"}</script></section>\n"
    "</body></html>";

TEST_F(NotesCommands, LoadCopiesTheDecksOwnNotesIntoTheStoreOnce) {
  const std::string path = deck("talk.html", embedded_deck);
  // The sidecar sits beside the deck as talk.notes.json. Here it must lose because the deck has
  // its own blocks.
  write_file(decks_.path() / "talk.notes.json", R"({"0":"sidecar loses to embedded"})");

  // Worked rendering: title "Intro" becomes "**Intro**", then "Hello all.", then "- one\n- two",
  // with "\n\n" between the parts. Slide 1 has only a script, so it is just "Bye".
  const json::Json expected = {{"0", "**Intro**\n\nHello all.\n\n- one\n- two"}, {"1", "Bye"}};
  EXPECT_EQ(load(path), expected);
  // The store is two-space indented JSON with file_path and slides, and no trailing newline.
  EXPECT_EQ(read_file(store_of(path)),
            "{\n  \"file_path\": \"" + path +
                "\",\n  \"slides\": {\n    \"0\": \"**Intro**\\n\\nHello all.\\n\\n- one\\n- "
                "two\",\n    \"1\": \"Bye\"\n  }\n}");

  // From now on the store alone answers: a changed deck is not seen.
  deck("talk.html", "<script class=\"slide-notes\">{\"title\":\"changed\"}</script>");
  // The rewritten deck would render slide 0 as "**changed**" and have no slide 1, so getting the
  // old result proves the store was read.
  EXPECT_EQ(load(path), expected);
}

TEST_F(NotesCommands, LoadFallsBackToTheSidecarAndWritesNothingWithoutNotes) {
  const std::string with_sidecar = deck("a.html", "<section class=\"slide\"></section>");
  write_file(decks_.path() / "a.notes.json", R"({"0":""})");
  // A sidecar entry of "" is kept as an empty string rather than dropped, and it still causes a
  // store to be written.
  EXPECT_EQ(load(with_sidecar), (json::Json{{"0", ""}}));
  EXPECT_TRUE(std::filesystem::exists(store_of(with_sidecar)));

  TempHome other_home;
  const std::string bare = deck("bare.html", "<section class=\"slide\"></section>");
  EXPECT_EQ(load(bare), json::Json::object());
  // The bare deck is loaded while other_home exists, and this checks that its data folder was
  // never created.
  EXPECT_FALSE(std::filesystem::exists(other_home.data_dir()))
      << "no folder and no file for a deck without notes";
}

TEST_F(NotesCommands, AnEmptyStoreStillHidesTheEmbeddedNotes) {
  const std::string path = deck("talk.html", embedded_deck);
  // The store's file_path differs from the deck's path and is accepted anyway. Its empty slides
  // alone decide the result.
  write_file(store_of(path), "{\"file_path\": \"elsewhere\", \"slides\": {}}");
  EXPECT_EQ(load(path), json::Json::object());
}

TEST_F(NotesCommands, SaveSetsAndRemovesOneSlideAndKeepsTheRest) {
  // The first save lands on slide 7, past the deck's two slides, and is accepted. Save resolves
  // with null.
  const std::string path = deck("talk.html", embedded_deck);
  // Before any load: the store starts empty, the embedded notes are then hidden.
  EXPECT_TRUE(resolved("save_note",
                       {{"filePath", path}, {"slideIndex", 7}, {"text", "beyond the last slide"}})
                  .is_null());
  EXPECT_EQ(load(path), (json::Json{{"7", "beyond the last slide"}}));

  // Whitespace-only text is stored as given, empty text removes the slide, and removing slide 9,
  // which was never set, does nothing. The result is only {"2": "  "}.
  resolved("save_note", {{"filePath", path}, {"slideIndex", 2}, {"text", "  "}});
  resolved("save_note", {{"filePath", path}, {"slideIndex", 7}, {"text", ""}});
  resolved("save_note", {{"filePath", path}, {"slideIndex", 9}, {"text", ""}});
  EXPECT_EQ(load(path), (json::Json{{"2", "  "}}));

  resolved("save_note", {{"filePath", path}, {"slideIndex", 2}, {"text", ""}});
  // Once the last note is removed, the slides object is written as an inline {}.
  EXPECT_EQ(read_file(store_of(path)),
            "{\n  \"file_path\": \"" + path + "\",\n  \"slides\": {}\n}");
}

TEST_F(NotesCommands, SaveOfAnEmptyTextStillCreatesTheStore) {
  // Neither the empty deck nor the empty text stops the store file from being written.
  const std::string path = deck("talk.html", "");
  resolved("save_note", {{"filePath", path}, {"slideIndex", 0}, {"text", ""}});
  EXPECT_EQ(read_file(store_of(path)),
            "{\n  \"file_path\": \"" + path + "\",\n  \"slides\": {}\n}");
}

TEST_F(NotesCommands, KeepsTextOutsideAsciiAsItIs) {
  // The deck file does not exist. The store path depends only on the path string, and save does
  // not read the deck.
  const std::string path = "/decks/caf\xC3\xA9.html";
  resolved("save_note", {{"filePath", path},
                         {"slideIndex", 0},
                         {"text",
                          "Gr\xC3\xBC\xC3\x9F"
                          "e \"q\" \\ \n"}});
  // Multibyte characters are written as raw bytes. Only the quote, backslash and newline are
  // escaped.
  EXPECT_EQ(read_file(store_of(path)),
            "{\n  \"file_path\": \"/decks/caf\xC3\xA9.html\",\n  \"slides\": {\n    \"0\": "
            "\"Gr\xC3\xBC\xC3\x9F"
            "e \\\"q\\\" \\\\ \\n\"\n  }\n}");
}

// For every case, load and save fail with the same message prefix, and the broken file is left
// byte for byte as it was. A parse problem and a UTF-8 problem are told apart by the prefix: parse
// versus read.
TEST_F(NotesCommands, ABrokenStoreFailsAndIsNeverOverwritten) {
  struct Case {
    const char* what;
    std::string content;
    const char* error_start;
    const char* error_part;
  };
  const Case cases[] = {
      {"an empty object", "{}", "Failed to parse notes file: ", "missing field `file_path`"},
      {"no slides", R"({"file_path":"x"})",
       "Failed to parse notes file: ", "missing field `slides`"},
      {"a note that is no text", R"({"file_path":"x","slides":{"0":1}})",
       "Failed to parse notes file: ", "string"},
      {"a key twice", R"({"file_path":"x","file_path":"y","slides":{}})",
       "Failed to parse notes file: ", "duplicate field `file_path`"},
      {"not JSON", "{", "Failed to parse notes file: ", ""},
      {"a byte-order mark", "\xEF\xBB\xBF{\"file_path\":\"x\",\"slides\":{}}",
       "Failed to parse notes file: ", ""},
      {"not UTF-8", "{\"file_path\":\"\xFF\",\"slides\":{}}",
       "Failed to read notes file: ", "UTF-8"},
  };
  const std::string path = deck("talk.html", embedded_deck);
  // The same deck path is reused, so each case overwrites the previous case's store.
  for (const auto& c : cases) {
    write_file(store_of(path), c.content);
    for (const auto& error :
         {rejected("load_notes", {{"filePath", path}}),
          rejected("save_note", {{"filePath", path}, {"slideIndex", 0}, {"text", "x"}})}) {
      EXPECT_TRUE(error.starts_with(c.error_start)) << c.what << ": " << error;
      // An empty error_part is always found, so those cases check only the prefix.
      EXPECT_NE(error.find(c.error_part), std::string::npos) << c.what << ": " << error;
    }
    EXPECT_EQ(read_file(store_of(path)), c.content) << c.what;
  }
}

// The store keeps the text it wrote last, so that a save beside a huge note need not read it
// again; a store that anything else changed or replaced meanwhile is read afresh, and the other
// program's notes are kept.
TEST_F(NotesCommands, ASaveAfterAnotherProgramChangedTheStoreKeepsItsNotes) {
  const auto theirs = [](const std::string& path) {
    // The text is in the exact layout the program writes itself, with one note on slide 5.
    return "{\n  \"file_path\": \"" + path + "\",\n  \"slides\": {\n    \"5\": \"theirs\"\n  }\n}";
  };
  struct Case {
    const char* what;
    // Runs between the first and second save, in place of another program touching the store.
    void (*change)(const std::filesystem::path& store, const std::string& text);
    json::Json expected;
  };
  const Case cases[] = {
      {"rewritten in place",
       [](const auto& store, const auto& text) { write_file(store, text); },
       {{"1", "next"}, {"5", "theirs"}}},
      {"replaced by a rename",
       [](const auto& store, const auto& text) {
         write_file(store.string() + ".new", text);
         // The rename swaps in a different file at the same path, yet the expected result matches
         // the in-place case.
         std::filesystem::rename(store.string() + ".new", store);
       },
       {{"1", "next"}, {"5", "theirs"}}},
      {"removed",
       [](const auto& store, const auto&) { std::filesystem::remove(store); },
       {{"1", "next"}}},
  };
  for (const auto& c : cases) {
    // One deck per case, named after the case, so the stores do not share state.
    const std::string path = deck(std::string(c.what) + ".html", "");
    resolved("save_note", {{"filePath", path}, {"slideIndex", 0}, {"text", "mine, a longer note"}});
    c.change(store_of(path), theirs(path));
    resolved("save_note", {{"filePath", path}, {"slideIndex", 1}, {"text", "next"}});
    // No case expects slide 0: each change replaces or removes the whole file, so "mine" is gone.
    // Once removed, the second save starts from an empty store and only slide 1 is left.
    EXPECT_EQ(load(path), c.expected) << c.what;
  }

  // A store read by a load and then broken by hand is not overwritten by the next save.
  const std::string path = deck("broken.html", "");
  resolved("save_note", {{"filePath", path}, {"slideIndex", 0}, {"text", "mine"}});
  // The load reads the store, so the program holds its text before the file is broken.
  load(path);
  write_file(store_of(path), "{");
  EXPECT_TRUE(rejected("save_note", {{"filePath", path}, {"slideIndex", 1}, {"text", "x"}})
                  .starts_with("Failed to parse notes file: "));
  EXPECT_EQ(read_file(store_of(path)), "{");
}

TEST_F(NotesCommands, AFolderAtTheStorePathCountsAsAStoreThatCannotBeRead) {
  const std::string path = deck("talk.html", embedded_deck);
  // A folder at the store path gives a read error, not a parse error.
  std::filesystem::create_directories(store_of(path));
  EXPECT_TRUE(
      rejected("load_notes", {{"filePath", path}}).starts_with("Failed to read notes file: "));
}

TEST_F(NotesCommands, AFileInPlaceOfTheNotesFolderFailsTheWrite) {
  const std::string path = deck("talk.html", embedded_deck);
  // A plain file named notes blocks creating the notes folder. Load of this deck fails too, since
  // it would copy the embedded notes into a store.
  write_file(home_.data_dir() / "notes", "not a folder");
  EXPECT_TRUE(rejected("save_note", {{"filePath", path}, {"slideIndex", 0}, {"text", "x"}})
                  .starts_with("Failed to create notes directory: "));
  EXPECT_TRUE(rejected("load_notes", {{"filePath", path}}).starts_with("Failed to"));
}

// Reload drops every edit, including slide 5, which the deck has no note for. It both returns the
// deck's notes and makes them what later loads see.
TEST_F(NotesCommands, ReloadReplacesEveryEditedNoteWithTheDecksOwn) {
  const std::string path = deck("talk.html", embedded_deck);
  load(path);
  resolved("save_note", {{"filePath", path}, {"slideIndex", 0}, {"text", "edited"}});
  resolved("save_note", {{"filePath", path}, {"slideIndex", 5}, {"text", "only edited"}});
  const json::Json expected = {{"0", "**Intro**\n\nHello all.\n\n- one\n- two"}, {"1", "Bye"}};
  EXPECT_EQ(resolved("reload_sidecar_notes", {{"filePath", path}}), expected);
  EXPECT_EQ(load(path), expected);
}

TEST_F(NotesCommands, ReloadWithoutOwnNotesFailsAndKeepsTheEdits) {
  const std::string path = deck("talk.html", "<section class=\"slide\"></section>");
  resolved("save_note", {{"filePath", path}, {"slideIndex", 0}, {"text", "edited"}});
  ::testing::internal::CaptureStderr();
  // The log line is written to stderr before the failure, so it appears even when the reload is
  // rejected.
  const std::string error = rejected("reload_sidecar_notes", {{"filePath", path}});
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, "No embedded or sidecar notes found");
  EXPECT_EQ(log, "[notes] reload_sidecar_notes file_path=\"" + path + "\"\n");
  EXPECT_EQ(load(path), (json::Json{{"0", "edited"}}));
}

TEST_F(NotesCommands, ReloadReadsTheSidecarWhenTheDeckHasNoBlocks) {
  const std::string path = deck("talk.html", "<section class=\"slide\"></section>");
  // A sidecar entry may be an object and is rendered like an embedded block; a lone title gives
  // "**From the side**".
  write_file(decks_.path() / "talk.notes.json", R"({"0":{"title":"From the side"}})");
  EXPECT_EQ(resolved("reload_sidecar_notes", {{"filePath", path}}),
            (json::Json{{"0", "**From the side**"}}));
}

// Returns true if the deck has notes blocks or anything exists at the sidecar path, even
// unparsable text, an empty file or a folder. It returns false for a deck that cannot be read, and
// never creates the data folder.
TEST_F(NotesCommands, HasSidecarNotesLooksForOwnNotesWithoutReadingTheSidecar) {
  const std::string embedded = deck("embedded.html", embedded_deck);
  const std::string plain = deck("plain.html", "<section class=\"slide\"></section>");
  const std::string broken = deck("broken.html", "");
  write_file(decks_.path() / "broken.notes.json", "not json");
  const std::string empty = deck("empty.html", "");
  write_file(decks_.path() / "empty.notes.json", "");
  const std::string folder = deck("folder.html", "");
  std::filesystem::create_directories(decks_.path() / "folder.notes.json");

  EXPECT_EQ(resolved("has_sidecar_notes", {{"filePath", embedded}}), true);
  EXPECT_EQ(resolved("has_sidecar_notes", {{"filePath", plain}}), false);
  EXPECT_EQ(resolved("has_sidecar_notes", {{"filePath", broken}}), true);
  EXPECT_EQ(resolved("has_sidecar_notes", {{"filePath", empty}}), true);
  EXPECT_EQ(resolved("has_sidecar_notes", {{"filePath", folder}}), true);
  EXPECT_EQ(resolved("has_sidecar_notes", {{"filePath", "/nowhere/deck.html"}}), false);
  EXPECT_FALSE(std::filesystem::exists(home_.data_dir()));
}

TEST(NotesLogLine, QuotesThePathWithItsEscapes) {
  struct Case {
    std::string path;
    std::string quoted;
  };
  const Case cases[] = {
      {"/decks/talk.html", R"("/decks/talk.html")"},
      {"C:\\decks\\\"q\".html", R"("C:\\decks\\\"q\".html")"},
      {"it's\ttab\r\n", R"("it's\ttab\r\n")"},
      {std::string("nul\0end", 7), R"("nul\0end")"},
      {"\x01\x1F\x7F", R"("\u{1}\u{1f}\u{7f}")"},
      {"caf\xC3\xA9 \xE2\x84\xAA", "\"caf\xC3\xA9 \xE2\x84\xAA\""},
      {"e\xCC\x81", R"("e\u{301}")"},  // combining acute accent
      {"a\xC2\xA0"
       "b",
       R"("a\u{a0}b")"},                             // no-break space
      {"zw\xE2\x80\x8Bj", R"("zw\u{200b}j")"},       // zero-width space, a format character
      {"\xE2\x80\xA8", R"("\u{2028}")"},             // line separator
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},  // an emoji is printable
      {"\xF3\xB0\x80\x80", R"("\u{f0000}")"},        // private use
  };
  TempHome home;
  // The store is used directly, and the reload result is thrown away; only the line written to the
  // given stream is checked.
  NotesStore store;
  for (const auto& c : cases) {
    std::ostringstream log;
    (void)store.reload(c.path, log);
    EXPECT_EQ(log.str(), "[notes] reload_sidecar_notes file_path=" + c.quoted + "\n") << c.quoted;
  }
}

}  // namespace
}  // namespace tessavaron::notes
