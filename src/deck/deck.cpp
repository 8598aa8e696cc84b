/*
 * Maps each DeckFormat to the name used in commands and the format cache, and maps those names
 * back.
 */
#include "deck/deck.hpp"

namespace tessavaron::deck {

std::string_view deck_format_name(DeckFormat format) {
  switch (format) {
    case DeckFormat::Native:
      return "tessavaron";
    case DeckFormat::FrontendSlides:
      return "frontend-slides";
    case DeckFormat::Unknown:
      break;
  }
  return "unknown";
}

std::optional<DeckFormat> deck_format_from_name(std::string_view name) {
  if (name == "tessavaron") {
    return DeckFormat::Native;
  }
  if (name == "frontend-slides") {
    return DeckFormat::FrontendSlides;
  }
  if (name == "unknown") {
    return DeckFormat::Unknown;
  }
  // Only the three exact, case-sensitive names map back; any other spelling is nullopt, not
  // Unknown.
  return std::nullopt;
}

}  // namespace tessavaron::deck
