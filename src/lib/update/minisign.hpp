#pragma once

// Verification of minisign signatures (Ed25519; the pre-hashed form signs the BLAKE2b-512 digest
// of the file, the legacy form the file itself). Both the signature and its trusted comment are
// checked, and the signature's key id must be the key's.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "lib/result.hpp"

namespace tessavaron::update {

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// The key from the base64 of a public-key file (its comment line and its key line).
Result<MinisignPublicKey> decode_public_key(std::string_view file_base64);

// Verifies `data` against the base64 of a signature file (`.minisig`, four lines).
Status verify_minisign(std::string_view data, std::string_view signature_base64,
                       const MinisignPublicKey& key);

// verify_minisign for the content of a file, read a chunk at a time for the pre-hashed form (a
// large download is never held in memory whole) and whole for the legacy form.
Status verify_minisign_file(const std::filesystem::path& file, std::string_view signature_base64,
                            const MinisignPublicKey& key);

}  // namespace tessavaron::update
