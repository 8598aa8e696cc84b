#pragma once

// Where a deck's image slots keep their pictures: a folder beside the deck, one file per slot.
// The server writes and lists it; the sample's copy brings the sample's own pictures there.

namespace tessavaron::deck {

inline constexpr const char* ASSETS_DIR = "assets";

}  // namespace tessavaron::deck
