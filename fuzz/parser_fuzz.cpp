// Detection and parsing of arbitrary bytes: neither may crash, and the slides must be pieces of
// the deck: indexes 0..n-1, each cut from the deck where it says it starts, beginning with a slide
// opening, in document order without overlap.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "deck/parser.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool starts_with_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) {
    return false;
  }
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const char c =
        text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavaron::deck;
  const std::string_view deck(reinterpret_cast<const char*>(data), size);
  const DeckFormat format = detect_format(deck);
  const ParsedPresentation parsed = parse_presentation(deck, format);
  check(parsed.format == format);

  std::size_t past_last = 0;
  for (std::size_t i = 0; i < parsed.slide_list.size(); ++i) {
    const Slide& slide = parsed.slide_list[i];
    check(slide.index == i);
    const bool is_div = starts_with_ignoring_case(slide.html, "<div class=\"slide") ||
                        starts_with_ignoring_case(slide.html, "<div class='slide");
    const bool is_section = starts_with_ignoring_case(slide.html, "<section class=\"slide") ||
                            starts_with_ignoring_case(slide.html, "<section class='slide");
    check(is_div || is_section);
    check(slide.start >= past_last && slide.start + slide.html.size() <= deck.size());
    check(deck.substr(slide.start, slide.html.size()) == slide.html);
    past_last = slide.start + slide.html.size();
  }
  check(parsed.styles.empty() || parsed.styles.back() == '\n');
  check(parsed.font_links.empty() || parsed.font_links.back() == '\n');
  // The linked style sheets are tags the program wrote, whatever the deck held.
  check(parsed.style_sheet_links.empty() ||
        (parsed.style_sheet_links.starts_with("<link rel=\"stylesheet\" href=\"") &&
         parsed.style_sheet_links.ends_with("\">\n")));

  return 0;
}
