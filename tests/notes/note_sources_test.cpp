// The deck's own notes: the storage key, the note text, embedded blocks and sidecar files.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "notes/embedded_notes.hpp"
#include "notes/sidecar_notes.hpp"
#include "notes/slide_notes.hpp"
#include "support/decks.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::notes {
namespace {

using testing::TempDir;
using testing::write_file;

// Builds notes with the fields in the order title, script, items.
SlideNotes make_notes(std::optional<std::string> title, std::optional<std::string> script,
                      std::optional<std::vector<std::string>> items) {
  return SlideNotes{std::move(title), std::move(script), std::move(items)};
}

TEST(FormatSlideNotes, JoinsThePresentPartsWithABlankLine) {
  struct Case {
    SlideNotes notes;
    std::optional<std::string> text;
  };
  // The title is bolded, the script is kept verbatim with its spaces, and items get a "- " prefix
  // and are joined by newlines. Present parts are joined by a blank line. Empty strings and an
  // empty list count as absent, but a list holding one empty item still gives "- ".
  const Case cases[] = {
      {make_notes("Intro", "Hello all.", std::vector<std::string>{"one", "two"}),
       "**Intro**\n\nHello all.\n\n- one\n- two"},
      {make_notes("Plan", std::nullopt, std::nullopt), "**Plan**"},
      {make_notes(std::nullopt, "  just the script \n", std::nullopt), "  just the script \n"},
      {make_notes(std::nullopt, std::nullopt, std::vector<std::string>{"a", "b"}), "- a\n- b"},
      {make_notes("", "", std::vector<std::string>{}), std::nullopt},
      {make_notes(std::nullopt, std::nullopt, std::nullopt), std::nullopt},
      {make_notes(std::nullopt, std::nullopt, std::vector<std::string>{""}), "- "},
      {make_notes("T", "", std::vector<std::string>{"x"}), "**T**\n\n- x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_slide_notes(c.notes), c.text) << c.text.value_or("<none>");
  }
}

TEST(ReadSlideNotes, RefusesWrongTypesAndTakesNullAsAbsent) {
  const auto read = [](const char* text) { return read_slide_notes(json::Json::parse(text)); };
  // Null fields count as absent and unknown keys are ignored. A field of the wrong type, a list
  // holding a non-string, or a value that is not an object is refused.
  EXPECT_TRUE(read(R"({"title":null,"script":null,"notes":null,"other":5})"));
  EXPECT_FALSE(read(R"({"title":5})"));
  EXPECT_FALSE(read(R"({"notes":"not a list"})"));
  EXPECT_FALSE(read(R"({"notes":["a",1]})"));
  EXPECT_FALSE(read(R"(["t","s",["n"]])"));
  EXPECT_FALSE(read(R"("text")"));
}

// A missing result becomes an empty map, so the cases below write "no notes" as {}.
NoteMap embedded(const std::string& text) {
  return extract_embedded_notes_from_text(text).value_or(NoteMap{});
}

// The default tag is the lower-case notes block; a case passes another tag to check case and
// attribute handling.
std::string block(
    const std::string& body,
    const std::string& tag = "<script type=\"application/json\" class=\"slide-notes\">") {
  return tag + body + "</script>";
}

// A notes block of the script "s" after a div whose data-slide attribute reads `value`.
std::string behind_data_slide(const std::string& value) {
  return "<div data-slide=\"" + value + "\">" + block(R"({"script":"s"})");
}

TEST(EmbeddedNotes, KeysBlocksByTheLastDataSlideBeforeThemElseByTheirOrdinal) {
  struct Case {
    const char* what;
    std::string deck;
    NoteMap expected;
  };
  // Keys come from the last data-slide before a block, read as a decimal u64 with an optional plus
  // sign and with leading zeros dropped. A value that is not such a number, or is past the largest
  // u64, falls back to the block's ordinal among notes blocks. Invalid bodies still use up an
  // ordinal: blocks 0, 1 and 2 with 1 broken give keys 0 and 2. Comments, script text and
  // attribute values hide both blocks and data-slide. For a repeated key, the later valid block
  // wins.
  const Case cases[] = {
      {"data-slide values, in any order",
       "<section class=\"slide\" data-slide=\"2\">" + block(R"({"title":"Two"})") + "</section>" +
           "<section class=\"slide\" data-slide=\"0\">" + block(R"({"title":"Zero"})") +
           "</section>",
       {{"0", "**Zero**"}, {"2", "**Two**"}}},
      {"ordinals without data-slide; an invalid body still uses up its number",
       block(R"({"title":"A"})") + block("{not json") + block(R"({"title":"C"})"),
       {{"0", "**A**"}, {"2", "**C**"}}},
      {"blocks after the last slide take its value, the later one wins",
       "<section data-slide=\"4\"></section>" + block(R"({"title":"first"})") +
           block(R"({"title":"second"})"),
       {{"4", "**second**"}}},
      {"a plus sign is read, leading zeros dropped", behind_data_slide("+007"), {{"7", "s"}}},
      {"a negative value falls back to the ordinal", behind_data_slide("-1"), {{"0", "s"}}},
      {"4a falls back", behind_data_slide("4a"), {{"0", "s"}}},
      {"x falls back", behind_data_slide("x"), {{"0", "s"}}},
      {"the empty value falls back", behind_data_slide(""), {{"0", "s"}}},
      {"a lone plus falls back", behind_data_slide("+"), {{"0", "s"}}},
      {"a value past u64 falls back", behind_data_slide("18446744073709551616"), {{"0", "s"}}},
      {"the largest u64 is a key",
       behind_data_slide("18446744073709551615"),
       {{"18446744073709551615", "s"}}},
      {"the attribute name is case-sensitive",
       "<div DATA-SLIDE=\"3\">" + block(R"({"script":"s"})"),
       {{"0", "s"}}},
      {"an upper-case opening tag starts a block",
       block(R"({"title":"Up"})", "<SCRIPT TYPE=\"application/json\" CLASS=\"Slide-Notes\">"),
       {{"0", "**Up**"}}},
      {"the closing tag in any case",
       "<script class=\"slide-notes\">{\"title\":\"c\"}</SCRIPT>",
       {{"0", "**c**"}}},
      {"slide-notes only in the body is an ordinary script",
       "<script>var x = 'slide-notes';</script>",
       {}},
      {"a notes block inside an ordinary script's text is none",
       "<script>var a = 1;" + block(R"({"title":"inner"})"),
       {}},
      {"a notes block inside a comment is none, nor does it use up a number",
       "<!-- " + block(R"({"title":"old"})") + " -->" + block(R"({"title":"new"})"),
       {{"0", "**new**"}}},
      {"a data-slide in a comment or a script's text is none",
       "<div data-slide=\"1\"></div><!-- <div data-slide=\"7\"> --><script>'data-slide=\"8\"'"
       "</script>" +
           block(R"({"title":"one"})"),
       {{"1", "**one**"}}},
      {"blank lines around the body are trimmed, Unicode spaces too",
       block("\n\n \xC2\xA0{\"script\":\"body\"}\xE3\x80\x80\n\n"),
       {{"0", "body"}}},
      {"a second JSON value before the closing tag is passed over, still counted",
       block(R"({"title":"a"} {"title":"b"})") + block(R"({"title":"next"})"),
       {{"1", "**next**"}}},
      {"a body giving no text gets no entry",
       block(R"({"title":"","script":"","notes":[]})") + block(R"({"notes":[""]})"),
       {{"1", "- "}}},
      {"a duplicate key makes the body invalid", block(R"({"title":"a","title":"b"})"), {}},
      {"a byte-order mark before the body is no JSON", block("\xEF\xBB\xBF{\"title\":\"b\"}"), {}},
      {"no closing tag stops the search, earlier blocks remain",
       block(R"({"title":"kept"})") + "<script class=\"slide-notes\">{\"title\":\"lost\"}",
       {{"0", "**kept**"}}},
      {"no end of the opening tag stops the search", "<script class=\"slide-notes\"", {}},
      {"a block inside an attribute value is none",
       "<div data-slide=\"5" + block(R"({"title":"q"})") + "\">",
       {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(embedded(c.deck), c.expected) << c.what;
  }
}

TEST(EmbeddedNotes, CharactersOutsideAsciiDoNotShiftWhereTheBodyIsCut) {
  // The capital dotted I, the Kelvin sign and the capital sharp s change length under Unicode
  // case mapping; the search compares bytes, so the body is still cut at the right place.
  const std::string odd = "\xC4\xB0 \xE2\x84\xAA \xE1\xBA\x9E";
  // The last block follows the slide-1 section, but its body starts with text that is no JSON. It
  // is passed over, and the earlier valid note for slide 1 is kept.
  const std::string deck = "<p>" + odd + "</p><section data-slide=\"1\">" +
                           block("{\"title\":\"" + odd + "\",\"script\":\"" + odd + "\"}") +
                           "</section>" + "<SCRIPT class=\"SLIDE-NOTES\">" + odd +
                           "{\"script\":\"bad\"}</SCRIPT>";
  EXPECT_EQ(embedded(deck), (NoteMap{{"1", "**" + odd + "**\n\n" + odd}}));
}

TEST(EmbeddedNotes, NothingWhenNoBlockGivesANote) {
  // These give no result rather than an empty map: empty text, a block that gives no text, a
  // missing file, and a file whose bytes are not UTF-8.
  EXPECT_FALSE(extract_embedded_notes_from_text(""));
  EXPECT_FALSE(extract_embedded_notes_from_text(block(R"({"title":""})")));
  EXPECT_FALSE(extract_embedded_notes(std::filesystem::path("/nonexistent/deck.html")));
  TempDir dir;
  write_file(dir.path() / "latin1.html", block("{\"title\":\"caf\xE9\"}"));
  EXPECT_FALSE(extract_embedded_notes(dir.path() / "latin1.html"))
      << "a deck that is not UTF-8 gives nothing";
}

TEST(EmbeddedNotes, ReadsTheNotesOfAFixtureDeck) {
  // Blocks inside sections that carry data-slide, one of them with its class on the next line;
  // an ordinary script, capitals, an empty note, two blocks for one slide and a broken one.
  const auto notes = extract_embedded_notes(testing::fixture_deck("embedded-notes.html"));
  ASSERT_TRUE(notes);
  const std::map<std::string, std::string> expected = {
      {"0", "**Welcome**\n\nSay hello and name the talk.\n\n- who we are\n- why it matters"},
      {"1", "Opening tags in capitals are notes blocks as well."},
      {"3", "- still slide 3 by its data-slide"},
      {"4", "**Second**\n\nThe later block wins."},
  };
  // Copied into a std::map so the comparison is by key and text alone.
  const std::map<std::string, std::string> found(notes->begin(), notes->end());
  EXPECT_EQ(found, expected);
}

TEST(EmbeddedNotes, ReadsNotesPlacedInAThirdPartyDeck) {
  const auto folder = testing::third_party_decks();
  if (!folder) {
    GTEST_SKIP() << testing::NO_THIRD_PARTY_DECKS;
  }
  // A published deck whose sections carry data-slide="1".."9", with a notes block added before
  // each closing tag; its own (ordinary) script stays in place.
  const std::string original = testing::read_file(*folder / "bht-mat/template.html");
  ASSERT_FALSE(original.empty());
  std::string deck;
  int added = 0;
  // Splices a block before each closing section tag and counts them. from moves past the tag, and
  // the tail after the last one is copied as it is.
  for (std::size_t from = 0;;) {
    const std::size_t close = original.find("</section>", from);
    if (close == std::string::npos) {
      deck += original.substr(from);
      break;
    }
    ++added;
    deck +=
        original.substr(from, close - from) +
        block("\n  {\"title\":\"Slide " + std::to_string(added) + "\",\"notes\":[\"point\"]}\n  ");
    deck += "</section>";
    from = close + std::string_view("</section>").size();
  }
  // The deck has nine sections, and each block takes its section's data-slide, 1 to 9.
  ASSERT_EQ(added, 9);
  TempDir dir;
  write_file(dir.path() / "deck.html", deck);
  const auto notes = extract_embedded_notes(dir.path() / "deck.html");
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->size(), 9u);
  for (int slide = 1; slide <= 9; ++slide) {
    EXPECT_EQ(notes->at(std::to_string(slide)),
              "**Slide " + std::to_string(slide) + "**\n\n- point");
  }
  // The unchanged deck holds no notes block, only its ordinary script, so it gives nothing.
  write_file(dir.path() / "plain.html", original);
  EXPECT_FALSE(extract_embedded_notes(dir.path() / "plain.html"));
}

TEST(SidecarNotesPath, ReplacesTheFileNameByItsStemAndTheEnding) {
  // The file name's extension is replaced by .notes.json in the same folder. A leading dot is no
  // extension, a trailing dot is dropped and a trailing slash is ignored. For .., / and the empty
  // path, only .notes.json is appended inside that path.
  const std::pair<const char*, const char*> cases[] = {
      {"/decks/talk.html", "/decks/talk.notes.json"},
      {"/decks/my.talk.htm", "/decks/my.talk.notes.json"},
      {"/decks/README", "/decks/README.notes.json"},
      {"/decks/.hidden", "/decks/.hidden.notes.json"},
      {"/decks/trailing.", "/decks/trailing.notes.json"},
      {"talk.html", "talk.notes.json"},
      {"/decks/talk.html/", "/decks/talk.notes.json"},
      {"/decks/..", "/decks/../.notes.json"},
      {"/", "/.notes.json"},
      {"", ".notes.json"},
      {"C:\\decks\\talk.html", "C:\\decks\\talk.notes.json"},
  };
  for (const auto& [deck, sidecar] : cases) {
    EXPECT_EQ(sidecar_notes_path(deck), sidecar) << deck;
  }
}

TEST(SidecarNotes, ReadsEitherShape) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<NoteMap> expected;
  };
  // A file is structured when every value is an object; each entry is formatted and dropped if it
  // gives no text. A file is plain when every value is a string; each is kept as it is, even if
  // empty. Mixed values, an empty object, no object, a byte-order mark or a duplicate key give
  // nothing, while trailing white space is allowed.
  const Case cases[] = {
      {"structured", R"({"0":{"title":"T","script":"S"},"2":{"notes":["x"]},"3":{"title":""}})",
       NoteMap{{"0", "**T**\n\nS"}, {"2", "- x"}}},
      {"plain, keys as they stand", R"({"0":"first","intro":"named"})",
       NoteMap{{"0", "first"}, {"intro", "named"}}},
      {"plain keeps an empty note", R"({"0":""})", NoteMap{{"0", ""}}},
      {"structured without any text, then not plain either", R"({"0":{"title":""}})", std::nullopt},
      {"a mix of both kinds is neither shape", R"({"0":"text","1":{"title":"T"}})", std::nullopt},
      {"an empty object", "{}", std::nullopt},
      {"a list", R"(["a"])", std::nullopt},
      {"not JSON", "notes", std::nullopt},
      {"a byte-order mark", "\xEF\xBB\xBF{\"0\":\"x\"}", std::nullopt},
      {"white space after the object", "{\"0\":\"x\"}\n\t ", NoteMap{{"0", "x"}}},
      {"a duplicate key", R"({"0":"x","0":"y"})", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_sidecar_notes_from_text(c.text), c.expected) << c.what;
  }
}

TEST(SidecarNotes, ReadsTheFileBesideTheDeck) {
  TempDir dir;
  const std::string deck = (dir.path() / "talk.html").string();
  // With no sidecar beside the deck nothing is read; once talk.notes.json exists in the deck's
  // folder, it is read.
  EXPECT_FALSE(read_sidecar_notes(deck));
  write_file(dir.path() / "talk.notes.json", R"({"1":{"script":"Say hello"}})");
  EXPECT_EQ(read_sidecar_notes(deck), (NoteMap{{"1", "Say hello"}}));
}

}  // namespace
}  // namespace tessavaron::notes
