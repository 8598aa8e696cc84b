#include "server/routes/pages.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "deck/parser.hpp"
#include "embedded/viewer_script_js.hpp"
#include "server/routes/server_fixture.hpp"
#include "server/routes/style_sheet_wait.hpp"
#include "support/http_client.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::server {
namespace {

using testing::http_get;
using testing::HttpReply;
using testing::RunningServer;

std::string block() { return script_block(embedded::viewer_script_js); }

TEST(DeckPage, InsertsTheScriptBeforeTheLastClosingBodyTagWhateverItsCase) {
  struct Case {
    std::string deck;
    std::string expected;
  };
  const Case cases[] = {
      {"<html><body>x</body></html>", "<html><body>x\n" + block() + "\n</body></html>"},
      {"<HTML><BODY>x</BODY></HTML>", "<HTML><BODY>x\n" + block() + "\n</BODY></HTML>"},
      {"<body>x</BoDy></html>", "<body>x\n" + block() + "\n</BoDy></html>"},
      {"<body><script>var s='</body>';</script></body>",
       "<body><script>var s='</body>';</script>\n" + block() + "\n</body>"},
      {"<div class=\"slide\">no end tag", "<div class=\"slide\">no end tag\n" + block()},
      {"", "\n" + block()},
      // Letters whose lower-case form is longer in bytes (U+0130) must not shift the position.
      {"<body>\xC4\xB0stanbul \xE1\xBA\x9E</body>",
       "<body>\xC4\xB0stanbul \xE1\xBA\x9E\n" + block() + "\n</body>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(insert_viewer_script(c.deck, embedded::viewer_script_js), c.expected) << c.deck;
  }
}

TEST(DeckPage, PutsTheStyleSheetWaitBeforeTheBodyOfADeckThatLinksAStyleSheet) {
  const std::string head = "<html><head><link rel=\"stylesheet\" href=\"a.css\"></head>";
  EXPECT_EQ(deck_page(head + "<body>x</body></html>", "go();"),
            head + std::string(STYLE_SHEET_WAIT) + "<body>x\n" + script_block("go();") +
                "\n</body></html>");
  // Without a style sheet the page is the deck with the viewer script, byte for byte.
  for (const std::string deck :
       {"<html><head><title>T</title></head><body>x</body></html>", "<div class=\"slide\">x"}) {
    EXPECT_EQ(deck_page(deck, "go();"), insert_viewer_script(deck, "go();")) << deck;
  }
}

// The page alone cannot tell how an opening tag was written, so each slide the parser found is
// named in it; every other element, look-alikes and a slide's own steps included, is left alone.
TEST(DeckPage, MarksEverySlideOfTheParserAndNothingElse) {
  struct Case {
    std::string deck;
    std::string expected;
  };
  const Case cases[] = {
      {"<div class=\"slide\">A</div>", "<div class=\"slide\" data-tessavaron-slide=\"0\">A</div>"},
      {"<section class='slide wide' id=\"x\">B</section>",
       "<section class='slide wide' data-tessavaron-slide='0' id=\"x\">B</section>"},
      // An opening inside a script's text is no slide: the script stays as it is.
      {"<script>a.innerHTML = \"<div class='slide'>C</div>\";</script>",
       "<script>a.innerHTML = \"<div class='slide'>C</div>\";</script>"},
      // A step inside a slide is part of it; the index counts the parser's slides only.
      {"<div class=\"slide\"><div class=\"slide\">A</div></div>\n<div class=\"slide\">B</div>",
       "<div class=\"slide\" data-tessavaron-slide=\"0\"><div class=\"slide\">A</div></div>\n"
       "<div class=\"slide\" data-tessavaron-slide=\"1\">B</div>"},
      // Openings the parser passes over, which a browser reads as elements with the class.
      {"<section\n  class=\"slide\">X</section><section  class=\"slide\">Y</section>"
       "<div class=slide>Z</div><section class=\"slide\">W</section>",
       "<section\n  class=\"slide\">X</section><section  class=\"slide\">Y</section>"
       "<div class=slide>Z</div><section class=\"slide\" data-tessavaron-slide=\"0\">W</section>"},
      // No closing quote before the first ">": the value runs on to the next quote, so the tag
      // holds the next opening too, and no mark fits.
      {"<div class=\"slide>A</div><div class=\"slide\">B</div>",
       "<div class=\"slide>A</div><div class=\"slide\">B</div>"},
      {"<div class=\"slide>A</div><p class=\"x\">B</p></div><div class=\"slide\">C</div>",
       "<div class=\"slide>A</div><p class=\"x\">B</p></div>"
       "<div class=\"slide\" data-tessavaron-slide=\"1\">C</div>"},
      {"<p>no slides</p>", "<p>no slides</p>"},
  };
  for (const auto& c : cases) {
    const auto parsed = deck::parse_presentation(c.deck, deck::DeckFormat::Native);
    EXPECT_EQ(mark_slide_openings(c.deck, parsed.slide_list), c.expected) << c.deck;
  }
}

TEST(DeckPage, ScriptBlockWrapsTheScriptOnItsOwnLines) {
  EXPECT_EQ(script_block("go();"), "<script>\ngo();\n</script>");
}

class ServedPages : public ::testing::Test {
 protected:
  RunningServer server_;
};

TEST_F(ServedPages, DeckPageIsTheSameAtEveryAddressAndIgnoresTheQuery) {
  const std::string deck = "<html><body><div class=\"slide\">A</div></body></html>";
  server_.load_deck("/tmp/deck.html", deck,
                    deck::parse_presentation(deck, deck::DeckFormat::Native));
  const std::string expected = insert_viewer_script(
      "<html><body><div class=\"slide\" data-tessavaron-slide=\"0\">A</div></body></html>",
      embedded::viewer_script_js);
  for (const char* target :
       {"/", "/presentation", "/?preview=true&slide=3", "/presentation?slide=1"}) {
    const HttpReply reply = http_get(server_.port(), target);
    EXPECT_EQ(reply.status, 200u) << target;
    EXPECT_EQ(reply.header("content-type"), "text/html; charset=utf-8") << target;
    EXPECT_EQ(reply.body, expected) << target;
    EXPECT_FALSE(reply.has_header("cache-control")) << target;
  }
}

TEST_F(ServedPages, DeckPageOfADeckWithAStyleSheetWaitsForItBeforeTheBody) {
  const std::string deck =
      "<html><head><link href=\"https://fonts.example/css\" rel=\"stylesheet\"></head>\n"
      "<body><div class=\"slide\">A</div></body></html>";
  server_.load_deck("/tmp/deck.html", deck,
                    deck::parse_presentation(deck, deck::DeckFormat::Native));
  const HttpReply reply = http_get(server_.port(), "/");
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(
      reply.body,
      deck_page(mark_slide_openings(
                    deck, deck::parse_presentation(deck, deck::DeckFormat::Native).slide_list),
                embedded::viewer_script_js));
  EXPECT_NE(reply.body.find(std::string(STYLE_SHEET_WAIT) + "<body>"), std::string::npos);
}

TEST_F(ServedPages, DeckPageWithoutADeckIsNotFound) {
  const HttpReply reply = http_get(server_.port(), "/");
  EXPECT_EQ(reply.status, 404u);
  EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(reply.body, "No presentation loaded");
}

TEST_F(ServedPages, DeckPageFollowsTheSessionNotTheRouter) {
  server_.load_deck("/tmp/a.html", "<body>first</body>");
  EXPECT_NE(http_get(server_.port(), "/").body.find("first"), std::string::npos);
  server_.load_deck("/tmp/b.html", "<body>second</body>");
  EXPECT_NE(http_get(server_.port(), "/").body.find("second"), std::string::npos);
  server_.unload_deck();
  EXPECT_EQ(http_get(server_.port(), "/").status, 404u);
  EXPECT_EQ(http_get(server_.port(), "/audience").status, 200u);
}

TEST_F(ServedPages, AudiencePageIsServedWithOrWithoutADeck) {
  const HttpReply reply = http_get(server_.port(), "/audience");
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(reply.body, AUDIENCE_PAGE);
  EXPECT_NE(reply.body.find("<iframe id=\"s\" src=\"/\""), std::string::npos);
  EXPECT_NE(reply.body.find("<title>Tessavaron</title>"), std::string::npos);
}

}  // namespace
}  // namespace tessavaron::server

namespace tessavaron::server {
namespace {

deck::ParsedPresentation one_slide_deck() {
  deck::ParsedPresentation parsed;
  parsed.styles = ".slide { color: red; }\n";
  parsed.font_links = "<link href=\"https://fonts.example/css\" rel=\"stylesheet\">\n";
  parsed.style_sheet_links = "<link rel=\"stylesheet\" href=\"theme.css\">\n";
  parsed.slide_list.push_back({"<div class=\"slide\"><h1>Only</h1></div>", 0});
  parsed.format = deck::DeckFormat::Native;
  return parsed;
}

// The text between the first `open` and the `close` after it; empty when either is missing.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
  const auto start = text.find(open);
  if (start == std::string::npos) {
    return "";
  }
  const auto end = text.find(close, start + open.size());
  if (end == std::string::npos) {
    return "";
  }
  return text.substr(start + open.size(), end - start - open.size());
}

TEST(SlidePage, IsADocumentOfTheOneSlideWithTheDecksLinksAndStylesAndItsOverridesAfterThem) {
  // Texts that look like placeholders or format directives go in as they are.
  const std::string links =
      "<link href=\"https://fonts.example/css?family=A&b={}\" rel=\"stylesheet\">\n";
  const std::string styles = ".slide { opacity: 0; } /* %s $1 {styles} */\n";
  const std::string sheets =
      "<link rel=\"stylesheet\" href=\"theme/base.css\">\n"
      "<link rel=\"stylesheet\" href=\"print.css\" media=\"print\">\n";
  const std::string slide = "<div class=\"slide\"><h1>Only {html}</h1></div>";
  const std::string page = slide_page(links, sheets, styles, slide);

  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html>\n", 0), 0u) << page;
  const std::string head = between(page, "<head>\n", "</head>");
  // The base comes before anything with an address, so that the deck's relative links (its font
  // links and the pictures of its slides) resolve from "/" as in the deck page.
  EXPECT_EQ(head.rfind("<meta charset=\"UTF-8\">\n<base href=\"/\">\n", 0), 0u) << head;
  // The linked style sheets follow the font links and come before the deck's own rules, as in a
  // deck's head.
  EXPECT_NE(head.find(links + sheets + "\n<style>\n"), std::string::npos) << head;
  EXPECT_EQ(between(page, "<body>\n", "\n</body>"), slide);
  EXPECT_EQ(page.find("<script"), std::string::npos);

  // The deck's own rules come first in the one style sheet, so that the overrides win: the one
  // slide fills the page and shows, nothing moves in a still thumbnail, and the deck's
  // navigation chrome is hidden.
  const std::string sheet = between(head, "<style>\n", "</style>");
  ASSERT_EQ(sheet.rfind(styles, 0), 0u) << sheet;
  const std::string overrides = sheet.substr(styles.size());
  for (const char* rule : {"opacity: 1 !important;", "visibility: visible !important;",
                           "height: 100vh !important;", "animation: none !important;",
                           "transition: none !important;", "transform: none !important;"}) {
    EXPECT_NE(overrides.find(rule), std::string::npos) << rule;
  }
  // The slide keeps the display the deck gives a shown slide: a block slide stays stacked.
  const std::string slide_rule = between(overrides, ".slide {", "}");
  ASSERT_FALSE(slide_rule.empty()) << overrides;
  EXPECT_EQ(slide_rule.find("display"), std::string::npos) << slide_rule;
  const std::string chrome = between(overrides, "/* Hide chrome elements */\n", "}");
  for (const char* part : {".slide-nav", ".progress-bar", ".nav-dots", ".slide-counter"}) {
    EXPECT_NE(chrome.find(part), std::string::npos) << part;
  }
  EXPECT_NE(chrome.find("display: none !important;"), std::string::npos) << chrome;
}

TEST_F(ServedPages, SlidePageServesEachParsedSlideWithoutTheViewerScript) {
  const deck::ParsedPresentation parsed = one_slide_deck();
  server_.load_deck("/tmp/deck.html", "<body></body>", parsed);
  const HttpReply reply = http_get(server_.port(), "/slide/0");
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.header("content-type"), "text/html; charset=utf-8");
  // The slide carries the class that shows a slide, as the deck's shown slide does.
  EXPECT_EQ(reply.body, slide_page(parsed.font_links, parsed.style_sheet_links, parsed.styles,
                                   "<div class=\"slide active\"><h1>Only</h1></div>"));
  EXPECT_EQ(reply.body.find("<script>"), std::string::npos);
}

TEST_F(ServedPages, SlidePageAnswersEveryIndexForm) {
  server_.load_deck("/tmp/deck.html", "<body></body>", one_slide_deck());
  const testing::GetCase cases[] = {
      {"/slide/0", 200, nullptr},
      {"/slide/+0", 200, nullptr},
      {"/slide/%30", 200, nullptr},
      {"/slide/00", 200, nullptr},
      {"/slide/1", 404, "Slide 1 not found"},
      {"/slide/12", 404, "Slide 12 not found"},
      {"/slide/18446744073709551615", 404, "Slide 18446744073709551615 not found"},
      {"/slide/18446744073709551616", 400, nullptr},
      {"/slide/abc", 400, nullptr},
      {"/slide/-1", 400, nullptr},
      {"/slide/1.0", 400, nullptr},
      {"/slide/%ff", 400, nullptr},
      {"/slide/", 404, ""},
      {"/slide", 404, ""},
      {"/slide/0/extra", 404, ""},
  };
  testing::expect_answers(server_.port(), cases, [](const auto& c, const HttpReply& reply) {
    if (c.status == 400) {
      EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8") << c.target;
      EXPECT_FALSE(reply.body.empty()) << c.target;
    }
  });
}

TEST_F(ServedPages, SlidePageWithoutADeckIsNotFoundButABadIndexIsStillRefused) {
  EXPECT_EQ(http_get(server_.port(), "/slide/0").body, "No presentation loaded");
  EXPECT_EQ(http_get(server_.port(), "/slide/0").status, 404u);
  EXPECT_EQ(http_get(server_.port(), "/slide/x").status, 400u);
}

TEST_F(ServedPages, SlideCountComesFromTheParsedListNotTheSession) {
  server_.load_deck("/tmp/deck.html", "<body></body>", one_slide_deck());
  server_.state()->with_session([](SessionState& session) { session.slide_count = 40; });
  EXPECT_EQ(http_get(server_.port(), "/slide/5").body, "Slide 5 not found");
}

// A deck folder with pictures stored for some of a slide's slots, served by a real server.
class SlotPictures : public ::testing::Test {
 protected:
  static constexpr std::string_view DECK =
      "<html><body>\n"
      "<div class=\"slide\"><h1>Pictures</h1>\n"
      "<div data-image-slot=\"hero\" class=\"frame\"><div class=\"image-placeholder\">Drop</div>"
      "</div>\n"
      "<div data-image-slot=\"empty\"><div class=\"image-placeholder\">Nothing yet</div></div>\n"
      "<figure data-image-slot='odd\"<name>'></figure>\n"
      "<img data-image-slot=\"hero\" alt=\"no content\">\n"
      "<textarea data-image-slot=\"hero\">kept</textarea>\n"
      "</div>\n"
      "<div class=\"slide\"><h1>None</h1><div data-image-slot=\"empty\"></div></div>\n"
      "</body></html>\n";

  void SetUp() override {
    folder_ = root_.path() / "talk";
    testing::write_file(folder_ / "deck.html", std::string(DECK));
    server_.load_deck(folder_ / "deck.html", std::string(DECK),
                      deck::parse_presentation(DECK, deck::DeckFormat::Native));
  }

  // The query that names the picture's version: its modification time in nanoseconds.
  static std::string version_of(const std::filesystem::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return "?t=" + std::to_string(static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                                  info.st_mtim.tv_nsec);
  }

  static std::size_t pictures_in(const std::string& page) {
    std::size_t count = 0;
    for (auto at = page.find("slot-image"); at != std::string::npos;
         at = page.find("slot-image", at + 1)) {
      ++count;
    }
    return count;
  }

  testing::TempDir root_;
  std::filesystem::path folder_;
  RunningServer server_;
};

TEST_F(SlotPictures, SlidePageShowsThePicturesStoredForItsSlotsAndLeavesTheOthers) {
  const std::string png = "\x89PNG\r\n\x1a\npicture";
  testing::write_file(folder_ / "assets" / "hero.png", png);
  testing::write_file(folder_ / "assets" / "odd\"<name>.svg", "<svg/>");
  testing::write_file(folder_ / "assets" / "unused.gif", "GIF89a");

  const HttpReply reply = http_get(server_.port(), "/slide/0");
  ASSERT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.header("cache-control"), "no-store");
  const std::string& page = reply.body;
  const std::string picture_style =
      "style=\"max-width:100%;max-height:100%;object-fit:contain;border-radius:8px;\">";
  const std::string hero = "<img class=\"slot-image\" src=\"/slides/assets/hero.png" +
                           version_of(folder_ / "assets" / "hero.png") + "\" alt=\"hero\" " +
                           picture_style;
  EXPECT_NE(page.find("<div data-image-slot=\"hero\" class=\"frame\">" + hero +
                      "<div class=\"image-placeholder\">Drop</div></div>"),
            std::string::npos)
      << page;
  // What the page writes of a name is escaped: the slot's name comes from the deck's markup and
  // the picture's from a file name.
  const std::string odd =
      "<img class=\"slot-image\" src=\"/slides/assets/odd&quot;&lt;name&gt;.svg" +
      version_of(folder_ / "assets" / "odd\"<name>.svg") + "\" alt=\"odd&quot;&lt;name&gt;\" " +
      picture_style;
  EXPECT_NE(page.find("<figure data-image-slot='odd\"<name>'>" + odd + "</figure>"),
            std::string::npos)
      << page;
  // A slot without a picture, an element without content and a raw-text one stay as written.
  for (const char* kept :
       {"<div data-image-slot=\"empty\"><div class=\"image-placeholder\">Nothing yet</div></div>",
        "<img data-image-slot=\"hero\" alt=\"no content\">\n<textarea data-image-slot=\"hero\">"
        "kept</textarea>"}) {
    EXPECT_NE(page.find(kept), std::string::npos) << kept;
  }
  EXPECT_EQ(pictures_in(page), 2u);
  // The placeholder of a filled slot is hidden, as the viewer script hides it; none other is.
  const std::string sheet = between(page, "<style>\n", "</style>");
  EXPECT_NE(
      sheet.find("[data-image-slot=\"hero\"] .image-placeholder { display: none !important; }"),
      std::string::npos)
      << sheet;
  EXPECT_NE(sheet.find("[data-image-slot=\"odd\\22 \\3c name\\3e \"] .image-placeholder"),
            std::string::npos)
      << sheet;
  EXPECT_EQ(sheet.find("\"empty\""), std::string::npos) << sheet;
  EXPECT_EQ(sheet.find("unused"), std::string::npos) << sheet;

  // The address written is the one the server serves the picture at; the query is its version.
  const HttpReply served = http_get(
      server_.port(), "/slides/assets/hero.png" + version_of(folder_ / "assets" / "hero.png"));
  EXPECT_EQ(served.status, 200u);
  EXPECT_EQ(served.body, png);

  // A slide whose slots hold no picture is served as before.
  const HttpReply other = http_get(server_.port(), "/slide/1");
  EXPECT_EQ(pictures_in(other.body), 0u);
  EXPECT_NE(other.body.find("<div data-image-slot=\"empty\"></div>"), std::string::npos);
}

TEST_F(SlotPictures, SlidePageFollowsTheFolderFromOneRequestToTheNext) {
  EXPECT_EQ(pictures_in(http_get(server_.port(), "/slide/0").body), 0u);
  testing::write_file(folder_ / "assets" / "hero.png", "\x89PNG first");
  EXPECT_NE(http_get(server_.port(), "/slide/0").body.find("/slides/assets/hero.png?t="),
            std::string::npos);
  // The slot given another picture: the page names the new file, not the one it replaced.
  std::filesystem::remove(folder_ / "assets" / "hero.png");
  testing::write_file(folder_ / "assets" / "hero.gif", "GIF89a");
  const std::string page = http_get(server_.port(), "/slide/0").body;
  EXPECT_NE(page.find("/slides/assets/hero.gif" + version_of(folder_ / "assets" / "hero.gif")),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("hero.png"), std::string::npos) << page;
  // An assets folder that is a link lists nothing here either, as the manifest lists nothing.
  std::filesystem::remove_all(folder_ / "assets");
  testing::write_file(root_.path() / "elsewhere" / "hero.png", "\x89PNG elsewhere");
  std::filesystem::create_directory_symlink(root_.path() / "elsewhere", folder_ / "assets");
  EXPECT_EQ(pictures_in(http_get(server_.port(), "/slide/0").body), 0u);
}

}  // namespace
}  // namespace tessavaron::server
