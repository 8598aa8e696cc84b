// Detection and parsing of arbitrary bytes: neither may crash, and the slides must be what the
// plain rule finds: indexes 0..n-1, each slide a piece of the deck that begins with a slide opening
// and ends with its tag name's closing, in document order without overlap. Small inputs are also
// compared exactly with a plain transcription of the rule.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "deck/parser.hpp"
#include "tests/deck/parser_reference.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool starts_with_ignoring_case(std::string_view text, std::string_view lower) {
  return tessavaron::testing::reference_find(text.substr(0, lower.size()), lower, 0) == 0;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view lower) {
  return text.size() >= lower.size() && tessavaron::testing::reference_find(
                                            text.substr(text.size() - lower.size()), lower, 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavaron::deck;
  const std::string_view deck(reinterpret_cast<const char*>(data), size);
  const DeckFormat format = detect_format(deck);
  const ParsedPresentation parsed = parse_presentation(deck, format);
  check(parsed.format == format);

  std::size_t searched_from = 0;
  for (std::size_t i = 0; i < parsed.slide_list.size(); ++i) {
    const Slide& slide = parsed.slide_list[i];
    check(slide.index == i);
    const bool is_div = starts_with_ignoring_case(slide.html, "<div class=\"slide") ||
                        starts_with_ignoring_case(slide.html, "<div class='slide");
    const bool is_section = starts_with_ignoring_case(slide.html, "<section class=\"slide") ||
                            starts_with_ignoring_case(slide.html, "<section class='slide");
    check(is_div || is_section);
    check(ends_with_ignoring_case(slide.html, is_div ? "</div>" : "</section>"));
    const std::size_t at = deck.find(slide.html, searched_from);
    check(at != std::string_view::npos);
    searched_from = at + slide.html.size();
  }
  check(parsed.styles.empty() || parsed.styles.back() == '\n');
  check(parsed.font_links.empty() || parsed.font_links.back() == '\n');
  // The linked style sheets are tags the program wrote, whatever the deck held.
  check(parsed.style_sheet_links.empty() ||
        (parsed.style_sheet_links.starts_with("<link rel=\"stylesheet\" href=\"") &&
         parsed.style_sheet_links.ends_with("\">\n")));

  if (size <= 4096) {
    const auto expected = tessavaron::testing::reference_slides(deck);
    check(expected.size() == parsed.slide_list.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      check(deck.substr(expected[i].start, expected[i].end - expected[i].start) ==
            parsed.slide_list[i].html);
    }
  }
  return 0;
}
