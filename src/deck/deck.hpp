#pragma once

// What a deck is once read: its format and its slides, as the parser fills them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessavaron::deck {

enum class DeckFormat { Native, FrontendSlides, Unknown };

// "tessavaron", "frontend-slides", "unknown".
std::string_view deck_format_name(DeckFormat format);
std::optional<DeckFormat> deck_format_from_name(std::string_view name);

struct Slide {
  std::string html;  // the element as written, opening "<" through the closing tag's ">"
  std::size_t index = 0;
  std::size_t start = 0;  // where `html` begins in the deck's text
};

struct ParsedPresentation {
  std::string styles;      // every style element's contents, each followed by "\n"
  std::string font_links;  // every font link line, each followed by "\n"
  // A link tag for every style sheet the deck page applies that no font link line carries
  // already, in document order, each followed by "\n".
  std::string style_sheet_links;
  std::vector<Slide> slide_list;
  DeckFormat format = DeckFormat::Unknown;
};

}  // namespace tessavaron::deck
