#pragma once

// The slide pass of the deck parser: finds every slide element in document order.

#include <string_view>
#include <vector>

#include "server/state.hpp"

namespace tessavaron::server {

std::vector<Slide> find_slides(std::string_view html);

}  // namespace tessavaron::server
