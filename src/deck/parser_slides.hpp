#pragma once

// The slide pass of the deck parser: finds every slide element in document order.

#include <string_view>
#include <vector>

#include "deck/deck.hpp"

namespace tessavaron::deck {

std::vector<Slide> find_slides(std::string_view html);

}  // namespace tessavaron::deck
