/*
 * Keys a deck by the SHA-256 of its path's exact bytes, written as 64 lowercase hex characters, so
 * two spellings of one path give two keys.
 */
#include "notes/deck_key.hpp"

#include <sodium.h>

namespace tessavaron::notes {

std::string deck_key(std::string_view deck_path) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(deck_path.data()),
                     deck_path.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  // Leaves out the NUL that sodium_bin2hex writes into the buffer's last byte.
  return std::string(hex, crypto_hash_sha256_BYTES * 2);
}

}  // namespace tessavaron::notes
