/*
 * Derives a deck's storage key by hashing its path text as given.
 */
#include "lib/deck_key.hpp"

#include "lib/digest.hpp"

namespace tessavaron {

std::string deck_key(std::string_view deck_path) { return sha256_hex(deck_path); }

}  // namespace tessavaron
