/*
 * Hashes bytes with libsodium's SHA-256 and renders the digest as lower-case hexadecimal text.
 */
#include "lib/digest.hpp"

#include <sodium.h>

namespace tessavaron {

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // Room for 64 digits plus the NUL that sodium_bin2hex writes.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  // Only the 64 digits are kept, not the NUL.
  return std::string(hex, crypto_hash_sha256_BYTES * 2);
}

}  // namespace tessavaron
