#pragma once

// Deck format detection and the deck parser: two pure functions over the deck text. Neither reads
// files, keeps state or fails. Matching ignores ASCII letter case on the text itself, so every
// position found is a position in the deck and every piece is cut from it.

#include <string_view>

#include "deck/deck.hpp"

namespace tessavaron::deck {

DeckFormat detect_format(std::string_view html);

// `format` is stored in the result as given; the parser does not detect it.
ParsedPresentation parse_presentation(std::string_view html, DeckFormat format);

}  // namespace tessavaron::deck
