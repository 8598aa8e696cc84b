#pragma once

#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace tessavaron::narration {

// Strict standard base64: the alphabet A-Z a-z 0-9 + /, "=" padding exactly as the length needs,
// no white space, and zero bits in the unused part of the last symbol. The error names what is
// wrong and where.
Result<std::string> decode_base64_strict(std::string_view text);

// Standard base64 with padding.
std::string encode_base64(std::string_view bytes);

}  // namespace tessavaron::narration
