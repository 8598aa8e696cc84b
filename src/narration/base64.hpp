#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace tessavaron::narration {

// Strict standard base64: the alphabet A-Z a-z 0-9 + /, "=" padding exactly as the length needs,
// no white space, and zero bits in the unused part of the last symbol. The error names what is
// wrong and where.
Result<std::string> decode_base64_strict(std::string_view text);

// The number of bytes a strict decoding of the text gives when it succeeds, seen from the text's
// length and padding alone; nullopt for a length that no strict text has.
std::optional<std::uint64_t> base64_decoded_size(std::string_view text);

// Whether decode_base64_strict would accept the text, with its error when not, found without
// decoding anything.
Status check_base64_strict(std::string_view text);

// Standard base64 with padding.
std::string encode_base64(std::string_view bytes);

}  // namespace tessavaron::narration
