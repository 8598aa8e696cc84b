/*
 * Tests detect_format and parse_presentation on small inline HTML and on fixture and third-party
 * deck files. The tests cover which format a text is detected as, which slide elements are cut out
 * with their exact text, start offset and index, and what styles, font link lines and style sheet
 * links are collected. Most tests are tables of named cases run under SCOPED_TRACE, so a failure
 * names its case. Tests that need the optional third-party decks skip themselves when those are
 * absent.
 */
#include "deck/parser.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/decks.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::deck {
namespace {

// Collects each slide's html in order, so a whole case compares with a single EXPECT_EQ.
std::vector<std::string> slide_texts(const ParsedPresentation& parsed) {
  std::vector<std::string> texts;
  for (const Slide& slide : parsed.slide_list) {
    texts.push_back(slide.html);
  }
  return texts;
}

using Texts = std::vector<std::string>;

// One case: the text, the format detect_format must give for it, and the exact slide texts
// parse_presentation must cut when given that format.
struct DeckCase {
  const char* name;
  std::string html;
  DeckFormat format;
  Texts slides;
};

TEST(DeckParser, DetectsAndCutsSlidesAsWritten) {
  const std::string dotted_i = "\xC4\xB0";     // U+0130, lower case is one byte shorter
  const std::string sharp_s = "\xE1\xBA\x9E";  // U+1E9E, lower case is one byte shorter
  const std::string kelvin = "\xE2\x84\xAA";   // U+212A, lower case is two bytes shorter
  // These rows fix the opening rule. A slide opening is "<div" or "<section", one space, "class=",
  // a quote, then "slide" as the first class word followed by that same quote, a space or '>', in
  // any letter case. Any div slide makes a deck native, while section slides alone give the other
  // format. A generator meta tag with name before content and single spaces marks the deck native
  // even with no slides or with only sections.
  const DeckCase cases[] = {
      {"capital letters",
       R"(<DIV CLASS="SLIDE">A</DIV>)",
       DeckFormat::Native,
       {R"(<DIV CLASS="SLIDE">A</DIV>)"}},
      {"more classes after the word",
       R"(x<div class="slide active">A</div>)",
       DeckFormat::Native,
       {R"(<div class="slide active">A</div>)"}},
      {"a longer class word", R"(<div class="slide-title">A</div>)", DeckFormat::Unknown, {}},
      {"the word not first", R"(<div class="title slide">A</div>)", DeckFormat::Unknown, {}},
      {"another attribute first", R"(<div id="s1" class="slide">A</div>)", DeckFormat::Unknown, {}},
      {"no quotes", R"(<div class=slide>A</div>)", DeckFormat::Unknown, {}},
      {"single quotes",
       R"(<div class='slide'>A</div>)",
       DeckFormat::Native,
       {R"(<div class='slide'>A</div>)"}},
      {"unclosed quote runs the tag to the end of the text",
       R"(<div class="slide>A</div>)",
       DeckFormat::Unknown,
       {}},
      {"unclosed quote is an opening for the parser only",
       R"(<div class="slide>A</div><p class=">x</div>)",
       DeckFormat::Unknown,
       {R"(<div class="slide>A</div><p class=">x</div>)"}},
      {"mismatched quote", R"(<div class="slide'>A</div>)", DeckFormat::Unknown, {}},
      {"tab after the word", "<div class=\"slide\tx\">A</div>", DeckFormat::Unknown, {}},
      {"marker without slides",
       R"(<meta name="generator" content="tessavaron">)",
       DeckFormat::Native,
       {}},
      {"marker with a version",
       R"(<meta name="generator" content="tessavaron 2.1">)",
       DeckFormat::Native,
       {}},
      {"marker in capitals",
       R"(<META NAME="GENERATOR" CONTENT="TESSAVARON">)",
       DeckFormat::Native,
       {}},
      {"marker with content first",
       R"(<meta content="tessavaron" name="generator">)",
       DeckFormat::Unknown,
       {}},
      {"marker with two blanks",
       R"(<meta name="generator"  content="tessavaron">)",
       DeckFormat::Unknown,
       {}},
      {"marker beats section slides",
       R"(<meta name="generator" content="tessavaron"><section class="slide">A</section>)",
       DeckFormat::Native,
       {R"(<section class="slide">A</section>)"}},
      {"section slides only",
       R"(<section class="slide">A</section><section class='slide intro'>B</section>)",
       DeckFormat::FrontendSlides,
       {R"(<section class="slide">A</section>)", R"(<section class='slide intro'>B</section>)"}},
      {"div and section slides",
       R"(<section class="slide">A</section><div class="slide">B</div>)",
       DeckFormat::Native,
       {R"(<section class="slide">A</section>)", R"(<div class="slide">B</div>)"}},
      {"nested slide belongs to the outer one",
       R"(<div class="slide"><div class="slide">A</div></div>)",
       DeckFormat::Native,
       {R"(<div class="slide"><div class="slide">A</div></div>)"}},
      {"unclosed outer slide ends with the text, around a closed inner one",
       R"(<div class="slide"><p><div class="slide">A</div>)",
       DeckFormat::Native,
       {R"(<div class="slide"><p><div class="slide">A</div>)"}},
      {"three slides in mixed forms",
       R"(<section class='slide'>1</section><div class="slide x">2</div><DIV class='slide'>3</div>)",
       DeckFormat::Native,
       {R"(<section class='slide'>1</section>)", R"(<div class="slide x">2</div>)",
        R"(<DIV class='slide'>3</div>)"}},
      {"opening tag without >",
       R"(<div class="slide">A</div><div class="slide" )",
       DeckFormat::Native,
       {R"(<div class="slide">A</div>)"}},
      {"a divider is an element of its own",
       R"(<div class="slide"><divider>t</divider></div>tail</div>)",
       DeckFormat::Native,
       {R"(<div class="slide"><divider>t</divider></div>)"}},
      {"an opening inside a comment is no element",
       R"(<div class="slide"><!-- <div --></div>x</div>)",
       DeckFormat::Native,
       {R"(<div class="slide"><!-- <div --></div>)"}},
      {"a closing with a blank closes",
       R"(<div class="slide">A</div ></div>)",
       DeckFormat::Native,
       {R"(<div class="slide">A</div >)"}},
      {"tag names do not see each other",
       R"(<section class="slide"><div>A</section></div>)",
       DeckFormat::FrontendSlides,
       {R"(<section class="slide"><div>A</section>)"}},
      {"non-ASCII after the word",
       "<div class=\"slide\xC3\xA9\">A</div><div class=\"slide\">B</div>",
       DeckFormat::Native,
       {R"(<div class="slide">B</div>)"}},
      {"opening at the very end",
       R"(<div class="slide">A</div><div class="slide)",
       DeckFormat::Native,
       {R"(<div class="slide">A</div>)"}},
      {"characters whose lower case is shorter",
       dotted_i + sharp_s + kelvin + R"(<div class="slide">K</div>)" + kelvin +
           R"(<section class="slide">)" + dotted_i + "</section>",
       DeckFormat::Native,
       {R"(<div class="slide">K</div>)", R"(<section class="slide">)" + dotted_i + "</section>"}},
      {"empty text", "", DeckFormat::Unknown, {}},
  };
  for (const DeckCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The format is checked first and is then passed back in, so each row also checks the slides
    // that parsing cuts with that format.
    EXPECT_EQ(detect_format(c.html), c.format);
    // In the unclosed-quote row, detect_format gives Unknown while parse_presentation still cuts a
    // slide that runs past the next quote, so the two apply the opening rule differently.
    const ParsedPresentation parsed = parse_presentation(c.html, c.format);
    EXPECT_EQ(slide_texts(parsed), c.slides);
    for (std::size_t i = 0; i < parsed.slide_list.size(); ++i) {
      // Indices count from 0 in the order the slides are cut.
      EXPECT_EQ(parsed.slide_list[i].index, i);
    }
    EXPECT_EQ(parsed.format, c.format);
  }
}

TEST(DeckParser, KeepsTheFormatItIsGiven) {
  const std::string html = R"(<section class="slide">A</section>)";
  // parse_presentation reports the format it is handed and does not detect one, so a section deck
  // given Unknown stays Unknown.
  EXPECT_EQ(parse_presentation(html, DeckFormat::Unknown).format, DeckFormat::Unknown);
  EXPECT_EQ(parse_presentation(html, DeckFormat::Native).format, DeckFormat::Native);
  // Empty text leaves all three collections empty.
  const ParsedPresentation empty = parse_presentation("", DeckFormat::Unknown);
  EXPECT_TRUE(empty.styles.empty());
  EXPECT_TRUE(empty.font_links.empty());
  EXPECT_TRUE(empty.slide_list.empty());
}

TEST(DeckParser, CollectsFontLinkLinesAsWritten) {
  struct Case {
    const char* name;
    std::string html;
    std::string font_links;
  };
  // A font link line begins, after any Unicode white space, with lower-case "<link" and has
  // lower-case "font" somewhere on that line. The whole line is kept as written, leading blanks
  // included, and ends with a line feed. A CR before a line feed is dropped, but a final CR with
  // no line feed after it stays, so that line becomes "...\r\n". A tag spread over lines is judged
  // by its first line alone.
  const Case cases[] = {
      {"leading blanks and CRLF",
       "<head>\r\n  <link rel=\"stylesheet\" href=\"fonts/inter.css\">\r\n</head>",
       "  <link rel=\"stylesheet\" href=\"fonts/inter.css\">\n"},
      {"last line without a line feed keeps its CR", "x\n<link href=font.css>\r",
       "<link href=font.css>\r\n"},
      {"capital tag name does not count", "<LINK href=\"font.css\">\n", ""},
      {"capital FONT does not count", "<link href=\"FONT.css\">\n", ""},
      {"not at the start of the line", "<meta><link href=\"font.css\">\n", ""},
      {"several tags on one line count as a whole",
       "\t<link rel=icon href=a.png><link href=fonts.css>\n",
       "\t<link rel=icon href=a.png><link href=fonts.css>\n"},
      {"a link spread over lines counts by its first line",
       "<link\n href=\"font.css\">\n<link rel=\"font\"\n href=x>\n", "<link rel=\"font\"\n"},
      {"Unicode white space before the tag",
       "\xC2\xA0\xE3\x80\x80<link href=fonts.googleapis.com>\n",
       "\xC2\xA0\xE3\x80\x80<link href=fonts.googleapis.com>\n"},
      {"trailing white space stays", "<link font>  \n", "<link font>  \n"},
      {"no line after a final line feed", "<link font>\n", "<link font>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_presentation(c.html, DeckFormat::Unknown).font_links, c.font_links);
  }
}

// The style sheets a browser applies to the deck page, each written anew with its address and
// media alone, so that the single-slide page carries them without any of the deck's scripts.
TEST(DeckParser, CollectsTheLinkedStyleSheetsABrowserApplies) {
  struct Case {
    const char* name;
    std::string html;
    std::string links;
  };
  // Each link kept is rewritten as rel="stylesheet", its address and, if present, its media, with
  // a double quote in the address escaped as &quot;. "stylesheet" is matched as a word of rel in
  // any case, but alternate and disabled links and links without an address are dropped. Links
  // count only as real tags, never inside a comment, a raw-text element, a template or an
  // attribute value, and an unclosed script hides everything after it.
  const Case cases[] = {
      {"in document order, head and body",
       "<head><link rel=\"stylesheet\" href=\"a.css\">\n<link href='b.css' rel=stylesheet>"
       "</head><body><div class=\"slide\"><link rel=\"STYLESHEET\" href=\"c.css\"></div>",
       "<link rel=\"stylesheet\" href=\"a.css\">\n<link rel=\"stylesheet\" href=\"b.css\">\n"
       "<link rel=\"stylesheet\" href=\"c.css\">\n"},
      {"media kept, scripts and other attributes dropped",
       "<LINK REL=\"preload stylesheet\" onload=\"alert(1)\" href=\"x.css\" media=\"screen\" "
       "integrity=\"sha384-x\">",
       "<link rel=\"stylesheet\" href=\"x.css\" media=\"screen\">\n"},
      {"a double quote inside a single-quoted address", "<link rel=stylesheet href='a\"b.css'>",
       "<link rel=\"stylesheet\" href=\"a&quot;b.css\">\n"},
      {"none in comments, scripts, styles or templates",
       "<!-- <link rel=stylesheet href=a.css> --><script>'<link rel=stylesheet href=b.css>'"
       "</script><style>/* <link rel=stylesheet href=c.css> */</style>"
       "<template><link rel=stylesheet href=d.css></template><link rel=stylesheet href=e.css>",
       "<link rel=\"stylesheet\" href=\"e.css\">\n"},
      {"none in an attribute value", "<div title='<link rel=stylesheet href=a.css>'></div>", ""},
      {"no alternate, disabled, address-less or other links",
       "<link rel=\"alternate stylesheet\" href=a.css><link rel=stylesheet disabled href=b.css>"
       "<link rel=stylesheet><link rel=icon href=c.png><link rel=preload href=d.css>",
       ""},
      {"a font link line carries its own",
       "<head>\n  <link rel=\"stylesheet\" href=\"fonts.css\">\n<link rel=\"stylesheet\" "
       "href=\"style.css\">\n</head>",
       "<link rel=\"stylesheet\" href=\"style.css\">\n"},
      {"an unclosed script hides the rest", "<script><link rel=stylesheet href=a.css>", ""},
  };
  // A stylesheet link on a font link line is left out here, as the fonts.css row shows, because
  // font_links already carries that line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_presentation(c.html, DeckFormat::Unknown).style_sheet_links, c.links);
  }
  // The fixture's two linked sheets split the same way: fonts.css goes to font_links, as checked
  // further down, and only style.css is listed here.
  const std::string linked = testing::read_file(testing::fixture_deck("linked-style/deck.html"));
  EXPECT_EQ(parse_presentation(linked, DeckFormat::Native).style_sheet_links,
            "<link rel=\"stylesheet\" href=\"style.css\">\n");
}

TEST(DeckParser, CollectsStyleContents) {
  struct Case {
    const char* name;
    std::string html;
    std::string styles;
  };
  // Style contents are the text between a style tag's '>' and the next "</style>" in any case,
  // each followed by a line feed. Attributes are skipped, and a "</style>" inside a quoted
  // attribute value does not end the tag. An unclosed element runs to the end of the text, so a
  // later "<style" is kept inside it as text. Without a '>' after "<style", nothing is collected.
  const Case cases[] = {
      {"attributes are dropped", R"(<style media="screen">body{}</style>)", "body{}\n"},
      {"every element in order, capitals too", "<style>a{}</style>x<STYLE>b{}</Style>",
       "a{}\nb{}\n"},
      {"another element whose name begins with style is none", "<stylesheet>c</style>", ""},
      {"an unclosed element runs to the end", "<style>a{}</style><style>b{}<style>c{}",
       "a{}\nb{}<style>c{}\n"},
      {"a closing inside an attribute value is no closing", "<style a='</style>'>x</style>", "x\n"},
      {"none in a comment or a script",
       "<!-- <style>a{}</style> --><script>'<style>b{}</style>'"
       "</script><style>c{}</style>",
       "c{}\n"},
      {"no > ends the pass", "<style", ""},
      {"empty contents", "<style></style>", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_presentation(c.html, DeckFormat::Unknown).styles, c.styles);
  }
}

TEST(DeckParser, StyleInsideASlideIsInBoth) {
  // The slide is the whole input here, so its html must equal the text unchanged.
  const std::string html = R"(<div class="slide"><style>.a{}</style>A</div>)";
  const ParsedPresentation parsed = parse_presentation(html, DeckFormat::Native);
  // The style block is collected into styles and also left in the slide's html.
  EXPECT_EQ(parsed.styles, ".a{}\n");
  ASSERT_EQ(parsed.slide_list.size(), 1U);
  EXPECT_EQ(parsed.slide_list[0].html, html);
}

// Decks as a browser reads them: no slide in a comment or in the text of a raw-text element, and
// an element left open ends where a browser ends it, so a slide after it is still a slide. The
// browser tests load the same kinds of decks in Chromium and compare its count.
TEST(DeckParser, ReadsMarkupAsABrowserDoes) {
  struct Case {
    const char* name;
    std::string html;
    Texts slides;
  };
  // one and two are closed native slides used as markers, so a row passes only if both are still
  // cut whatever lies between them.
  const std::string one = R"(<div class="slide">One</div>)";
  const std::string two = R"(<div class="slide">Two</div>)";
  // These rows apply tree-building rules. An open div closes when its pre, li or td ends, and a
  // stray closing inside a table cell closes nothing outside it. A slide left open ends when its
  // container or list item ends, and a self-closing "/" is ignored on a div but honoured inside
  // svg. A div start inside svg leaves the drawing, and stray closings of other elements are
  // ignored.
  const Case cases[] = {
      {"in a comment", one + R"(<!-- <div class="slide">Old</div> -->)" + two, {one, two}},
      {"in a comment ended by --!>",
       one + R"(<!-- <div class="slide">Old</div> --!>)" + two,
       {one, two}},
      {"a comment running to the end", one + R"(<!-- <div class="slide">Old</div>)", {one}},
      {"in a script's text",
       one + R"(<script>let s = '<div class="slide">X</div>';</script>)" + two,
       {one, two}},
      {"in a style, a template, a textarea and a title",
       R"(<title><div class="slide">T</div></title><style>/*<div class="slide">*/</style>)" + one +
           R"(<template><div class="slide">P</div></template><textarea><div class="slide">)"
           R"(</textarea>)" +
           two,
       {one, two}},
      {"in an attribute value", R"(<p title='<div class="slide">X</div>'></p>)" + one, {one}},
      {"a div left open in a pre",
       R"(<div class="slide"><pre><div>code</pre></div>)" + two,
       {R"(<div class="slide"><pre><div>code</pre></div>)", two}},
      {"a div left open in a list item",
       R"(<div class="slide"><ul><li><div>a</li><li>b</li></ul></div>)" + two,
       {R"(<div class="slide"><ul><li><div>a</li><li>b</li></ul></div>)", two}},
      {"a div left open in a table cell",
       R"(<div class="slide"><table><tr><td><div>a</td><td>b</td></tr></table></div>)" + two,
       {R"(<div class="slide"><table><tr><td><div>a</td><td>b</td></tr></table></div>)", two}},
      {"a stray closing in a cell closes nothing outside it",
       R"(<div class="slide"><table><tr><td>a</div></td></tr></table>b</div>)" + two,
       {R"(<div class="slide"><table><tr><td>a</div></td></tr></table>b</div>)", two}},
      {"a div left open in a section slide",
       R"(<section class="slide"><div>a</section><section class="slide">B</section>)",
       {R"(<section class="slide"><div>a</section>)", R"(<section class="slide">B</section>)"}},
      {"a slide left open in a container ends with it",
       R"(<main><div class="slide">A</main><div class="slide">B</div>)",
       {R"(<div class="slide">A)", R"(<div class="slide">B</div>)"}},
      {"a slide in a list item ends at the next item",
       R"(<ul><li><div class="slide">A<li><div class="slide">B</ul>)",
       {R"(<div class="slide">A)", R"(<div class="slide">B)"}},
      {"a formatting element left open inside a slide",
       R"(<div class="slide"><b>bold</div>)" + two,
       {R"(<div class="slide"><b>bold</div>)", two}},
      {"a stray closing of another element",
       R"(<div class="slide"></span></p>A</div>)" + two,
       {R"(<div class="slide"></span></p>A</div>)", two}},
      {"a self-closed div stays open",
       R"(<div class="slide"><div/>A</div></div>)" + two,
       {R"(<div class="slide"><div/>A</div></div>)", two}},
      {"a div in svg ends the drawing",
       R"(<svg><div class="slide">A</div></svg>)" + two,
       {R"(<div class="slide">A</div>)", two}},
      {"self-closed elements in svg",
       R"(<div class="slide"><svg><path/><g/></svg></div>)" + two,
       {R"(<div class="slide"><svg><path/><g/></svg></div>)", two}},
      {"nested slides belong to the outer one",
       R"(<section class="slide"><div class="slide">A</div><div class="slide">B</div></section>)",
       {R"(<section class="slide"><div class="slide">A</div><div class="slide">B</div></section>)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedPresentation parsed = parse_presentation(c.html, DeckFormat::Native);
    EXPECT_EQ(slide_texts(parsed), c.slides);
    for (const Slide& slide : parsed.slide_list) {
      // start must be the byte offset of the slide in the input, so its html is a verbatim slice
      // of the text and not a rebuilt string.
      EXPECT_EQ(c.html.substr(slide.start, slide.html.size()), slide.html);
    }
  }
}

TEST(DeckParser, DetectsOnlyRealTags) {
  // The marker inside the comment does not count, so only the real section slide decides the
  // format.
  EXPECT_EQ(detect_format(R"(<!-- <meta name="generator" content="tessavaron"> -->)"
                          R"(<section class="slide">A</section>)"),
            DeckFormat::FrontendSlides);
  // The div opening inside the script's text is skipped, so only the section opening is seen.
  EXPECT_EQ(detect_format(R"(<script>'<div class="slide">'</script><section class="slide">)"),
            DeckFormat::FrontendSlides);
  // With the only opening inside a comment, nothing is detected.
  EXPECT_EQ(detect_format(R"(<!-- <section class="slide"> -->)"), DeckFormat::Unknown);
}

// Shapes that made earlier readers slow or wrong: many openings left open, deep nesting, many
// stray closings, many link tags on one line.
TEST(DeckParser, ReadsHostileShapes) {
  // Builds count copies of piece, placed back to back.
  auto repeat = [](const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      text += piece;
    }
    return text;
  };
  const std::string opening = R"(<div class="slide">)";
  struct Shape {
    std::string html;
    std::size_t slides;
  };
  // The expected counts work out as follows. 3000 unclosed openings nest into one slide that runs
  // to the end. 3000 opening-and-div pairs closed by 6000 closings give one slide, plus the
  // trailing opening. 50,000 open divs, 50,000 spans with stray closings, or 20,000 open b
  // elements still leave the final opening as one slide. 3000 slides, each with a div left open in
  // a pre, stay 3000. 20,000 link tags on one line do not hide the trailing slide.
  const Shape shapes[] = {
      {repeat(opening, 3000), 1},
      {repeat(opening + "<div>", 3000) + repeat("</div>", 6000) + opening, 2},
      {repeat("<div>", 50000) + opening + "A</div>", 1},
      {repeat("<span>", 50000) + repeat("</div>", 50000) + opening + "A</div>", 1},
      {repeat("<b>", 20000) + opening + "A</div>", 1},
      {repeat(opening + "<pre><div></pre></div>", 3000), 3000},
      {"<p>" + repeat("<link rel=stylesheet href=a.css>", 20000) + "</p>" + opening + "</div>", 1},
  };
  for (const Shape& shape : shapes) {
    const ParsedPresentation parsed = parse_presentation(shape.html, DeckFormat::Native);
    // The first 60 characters of the input name the failing shape.
    EXPECT_EQ(parsed.slide_list.size(), shape.slides) << shape.html.substr(0, 60);
  }
}

// A deck file, the format it must be detected as, and its slide count.
struct DeckFile {
  const char* file;
  DeckFormat format;
  std::size_t slides;
};

// Reads the file, checks detection, parses with that format and checks the count. Every slide must
// begin with one of the four spellings listed, so a slide cut in the middle of an element fails.
void expect_reads(const std::filesystem::path& file, DeckFormat format, std::size_t slides) {
  SCOPED_TRACE(file.string());
  const std::string html = testing::read_file(file);
  // An empty text would give Unknown and no slides, so it is refused before the checks run.
  ASSERT_FALSE(html.empty());
  EXPECT_EQ(detect_format(html), format);
  const ParsedPresentation parsed = parse_presentation(html, format);
  EXPECT_EQ(parsed.slide_list.size(), slides);
  for (const Slide& slide : parsed.slide_list) {
    EXPECT_TRUE(slide.html.starts_with("<div class=\"slide") ||
                slide.html.starts_with("<DIV CLASS=\"slide") ||
                slide.html.starts_with("<div class='slide") ||
                slide.html.starts_with("<section class=\"slide"))
        << slide.html.substr(0, 40);
  }
}

// Counts by hand from tests/decks/README.md, which says what each fixture holds: look-alike
// classes, capitals, single quotes, a class on the next line are each counted or passed over.
TEST(DeckParser, ReadsTheFixtureDecks) {
  // Paths are relative to the fixture folder that fixture_deck resolves.
  const DeckFile decks[] = {
      {"own-format.html", DeckFormat::Native, 6},
      {"frontend-slides.html", DeckFormat::FrontendSlides, 5},
      {"embedded-notes.html", DeckFormat::Native, 5},
      {"linked-style/deck.html", DeckFormat::Native, 3},
      {"video-beside/deck.html", DeckFormat::Native, 2},
      {"long-scroll.html", DeckFormat::FrontendSlides, 12},
      // Steps with the class inside a slide are part of it; being divs, they make it a deck of
      // the own format.
      {"nested-slides.html", DeckFormat::Native, 6},
      // Openings over lines, with two blanks or unquoted are no slides; two tag names: own format.
      {"openings-over-lines.html", DeckFormat::Native, 3},
  };
  for (const DeckFile& deck : decks) {
    expect_reads(testing::fixture_deck(deck.file), deck.format, deck.slides);
  }
}

// Counts from the decks' own README (slide elements in the exact class form, nested substeps of
// other classes left out), independent of this parser.
TEST(DeckParser, ReadsThirdPartyDecks) {
  const auto folder = testing::third_party_decks();
  if (!folder) {
    GTEST_SKIP() << testing::NO_THIRD_PARTY_DECKS;
  }
  const DeckFile decks[] = {
      {"bht-coral/template.html", DeckFormat::Native, 10},
      {"bht-mat/template.html", DeckFormat::FrontendSlides, 7},
      {"deckjs-introduction/index.html", DeckFormat::FrontendSlides, 11},
      {"fs-cbse-cell-biology/index.html", DeckFormat::FrontendSlides, 31},
      {"fs-mobile-responsive/mobile-responsive-slides.html", DeckFormat::FrontendSlides, 4},
      {"fs-quickstart-minimal/quickstart-minimal.html", DeckFormat::Native, 3},
      {"s5-intro/s5-intro.html", DeckFormat::Native, 14},
      {"shower-2012/en.htm", DeckFormat::Native, 14},
      {"shower/index.html", DeckFormat::FrontendSlides, 12},
  };
  for (const DeckFile& deck : decks) {
    // Paths are relative to the folder returned by third_party_decks.
    expect_reads(*folder / deck.file, deck.format, deck.slides);
  }
}

// Counts slides whose html contains "<style>" exactly, in lower case and without attributes.
std::size_t slides_with_style(const ParsedPresentation& parsed) {
  std::size_t count = 0;
  for (const Slide& slide : parsed.slide_list) {
    if (slide.html.find("<style>") != std::string::npos) {
      ++count;
    }
  }
  return count;
}

TEST(DeckParser, FixtureDeckStylesAndFontLinks) {
  const std::string frontend = testing::read_file(testing::fixture_deck("frontend-slides.html"));
  const ParsedPresentation parsed = parse_presentation(frontend, DeckFormat::FrontendSlides);
  // Two style blocks sit inside slides, and each is in its slide's html as well as in the styles.
  EXPECT_EQ(slides_with_style(parsed), 2U);
  // Styles from the head and from inside slides both land in styles.
  EXPECT_NE(parsed.styles.find("scroll-snap-type"), std::string::npos);
  // This check includes the line feed that follows each collected block.
  EXPECT_NE(parsed.styles.find("#inner-style p { font-style: italic; }\n"), std::string::npos);
  // Both lines that begin with "<link" and name a font, the indented one untrimmed; the tag in
  // capitals is not one.
  EXPECT_EQ(parsed.font_links,
            "<link rel=\"preconnect\" href=\"https://fonts.googleapis.com\">\n"
            "    <link href=\"https://fonts.googleapis.com/css2?family=Inter:wght@400;700&"
            "display=swap\" rel=\"stylesheet\">\n");

  // A style sheet beside the deck that defines its web font is a font link; the other is not.
  const std::string linked = testing::read_file(testing::fixture_deck("linked-style/deck.html"));
  EXPECT_EQ(parse_presentation(linked, DeckFormat::Native).font_links,
            "<link rel=\"stylesheet\" href=\"fonts.css\">\n");
}

TEST(DeckParser, ThirdPartyDeckStylesAndFontLinks) {
  const auto folder = testing::third_party_decks();
  if (!folder) {
    GTEST_SKIP() << testing::NO_THIRD_PARTY_DECKS;
  }
  const std::string shower = testing::read_file(*folder / "shower/index.html");
  const ParsedPresentation parsed = parse_presentation(shower, DeckFormat::FrontendSlides);
  // The three style blocks sit inside slides, and each is in its slide's html as well.
  EXPECT_EQ(slides_with_style(parsed), 3U);
  EXPECT_FALSE(parsed.styles.empty());

  const std::string cbse = testing::read_file(*folder / "fs-cbse-cell-biology/index.html");
  const std::string links = parse_presentation(cbse, DeckFormat::FrontendSlides).font_links;
  // Only the font host and the final line feed are checked, so the exact lines of the third-party
  // deck may vary.
  EXPECT_NE(links.find("fonts.googleapis.com"), std::string::npos) << links;
  EXPECT_TRUE(links.ends_with("\n"));
}

// The names are what format_cache.json and the library store: each reads back as its format.
TEST(DeckFormatNames, AreTheStoredTextsAndReadBack) {
  for (const auto& [format, name] : {std::pair{DeckFormat::Native, "tessavaron"},
                                     std::pair{DeckFormat::FrontendSlides, "frontend-slides"},
                                     std::pair{DeckFormat::Unknown, "unknown"}}) {
    // Each pair must hold both ways: the stored name for the format, and the format read back from
    // that name.
    EXPECT_EQ(deck_format_name(format), name);
    EXPECT_EQ(deck_format_from_name(name), format);
  }
  // Names are matched exactly, so a capitalised name does not read back.
  EXPECT_EQ(deck_format_from_name("Tessavaron"), std::nullopt);
}

}  // namespace
}  // namespace tessavaron::deck
