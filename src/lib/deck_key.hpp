#pragma once

#include <string>
#include <string_view>

namespace tessavaron {

// The per-deck storage key that names a deck's notes file and audio folder: the SHA-256 digest
// of the path text exactly as the front-end passes it, as 64 lower-case hexadecimal digits. No
// normalising: two spellings of one path are two decks.
std::string deck_key(std::string_view deck_path);

}  // namespace tessavaron
