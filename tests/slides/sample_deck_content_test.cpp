// The sample deck that ships with the application is what a new user sees first: it must be a
// deck of the product's own format that every part of the app understands, and work offline.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "deck/format_cache.hpp"
#include "deck/parser.hpp"
#include "lib/json.hpp"
#include "slides/sample_deck.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::slides {
namespace {

// Points at the deck in the source tree's samples folder, so these tests check the file as it
// ships rather than any copy made at run time.
const std::string SAMPLE_PATH =
    std::string(TESSAVARON_SOURCE_DIR) + "/samples/" + INTRO_SAMPLE_FILE;

TEST(IntroductionSample, IsANativeDeckOfAboutTenSlides) {
  const std::string html = testing::read_file(SAMPLE_PATH);
  EXPECT_THAT(html, ::testing::HasSubstr(R"(<meta name="generator" content="tessavaron">)"));
  EXPECT_EQ(deck::detect_format(html), deck::DeckFormat::Native);
  auto parsed = deck::parse_presentation(html, deck::DeckFormat::Native);
  // Nine to twelve slides is the accepted range for about ten.
  EXPECT_GE(parsed.slide_list.size(), 9u);
  EXPECT_LE(parsed.slide_list.size(), 12u);

  auto validation = deck::validate_presentation(SAMPLE_PATH);
  ASSERT_TRUE(validation.ok()) << validation.error();
  EXPECT_TRUE(validation->valid);
  // The validator reads the file from disk on its own, and its count must equal what the parser
  // found in the same bytes.
  EXPECT_EQ(validation->slide_count, parsed.slide_list.size());
  EXPECT_EQ(validation->format, "tessavaron");
}

TEST(IntroductionSample, EverySlideCarriesItsIndexAndNotes) {
  const std::string html = testing::read_file(SAMPLE_PATH);
  auto parsed = deck::parse_presentation(html, deck::DeckFormat::Native);
  // The lazy [\s\S]*? crosses newlines but stops at the first closing script tag, so one slide's
  // notes never run into the next.
  const std::regex notes_block(
      R"(<script type="application/json" class="slide-notes">([\s\S]*?)</script>)");
  for (const auto& slide : parsed.slide_list) {
    SCOPED_TRACE("slide " + std::to_string(slide.index));
    EXPECT_THAT(slide.html,
                ::testing::HasSubstr("data-slide=\"" + std::to_string(slide.index) + "\""));
    std::smatch match;
    ASSERT_TRUE(std::regex_search(slide.html, match, notes_block));
    // The notes must be valid JSON, with a string title, a string script and an array of notes.
    auto notes = json::parse_strict(match[1].str());
    ASSERT_TRUE(notes.ok()) << notes.error();
    EXPECT_TRUE((*notes)["title"].is_string());
    EXPECT_TRUE((*notes)["script"].is_string());
    EXPECT_TRUE((*notes)["notes"].is_array());
  }
}

TEST(IntroductionSample, HasTheHooksTheViewerUses) {
  const std::string html = testing::read_file(SAMPLE_PATH);
  EXPECT_THAT(html, ::testing::HasSubstr("window.goTo = "));
  EXPECT_THAT(html, ::testing::HasSubstr(R"(<div class="slide active" data-slide="0">)"));
  EXPECT_THAT(html, ::testing::HasSubstr(R"(class="deck")"));
  // The slot name may hold only lower-case letters and hyphens. Exactly one such slot must appear,
  // alongside its placeholder.
  std::regex slot(R"(data-image-slot="[a-z-]+")");
  EXPECT_EQ(
      std::distance(std::sregex_iterator(html.begin(), html.end(), slot), std::sregex_iterator()),
      1);
  EXPECT_THAT(html, ::testing::HasSubstr(R"(class="image-placeholder")"));
}

TEST(IntroductionSample, FetchesNothingFromTheNetwork) {
  const std::string html = testing::read_file(SAMPLE_PATH);
  // The only address in the deck is the local one it tells the user about, as text.
  std::regex address(R"((https?:)?//[A-Za-z0-9.-]+)");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), address);
       it != std::sregex_iterator(); ++it) {
    EXPECT_EQ(it->str(), "http://localhost") << "at " << it->position();
  }
  // Each of these forms could load a resource from anywhere, so each is banned outright, even
  // where it would name a local file.
  for (const char* remote : {"<link", "@import", "url(", "src=\""}) {
    EXPECT_THAT(html, ::testing::Not(::testing::HasSubstr(remote))) << remote;
  }
}

}  // namespace
}  // namespace tessavaron::slides
