#pragma once

// A slide on a page of its own runs none of the deck's scripts, so the viewer script cannot fill
// its image slots there: the server writes into the page the pictures the deck folder already
// holds, as the viewer script would show them.

#include <map>
#include <string>
#include <string_view>

#include "server/routes/images.hpp"

namespace tessavaron::server {

struct FilledSlides {
  std::string html;
  // Rules for the slide page's style sheet: the placeholder of each filled slot is hidden.
  std::string styles;
};

// The slide's markup with, right after the start tag of each element whose "data-image-slot"
// names a slot with a stored picture, the picture: `<img class="slot-image">` of its address, with
// its modification time as the query, so that a slot given another picture under the same name
// is not shown from the cache. Elements without content and raw-text ones are left alone.
FilledSlides with_slot_pictures(std::string_view slide_html,
                                const std::map<std::string, StoredPicture>& pictures);

}  // namespace tessavaron::server
