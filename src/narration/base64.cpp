#include "narration/base64.hpp"

#include <sodium.h>

namespace tessavaron::narration {
namespace {

bool in_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Why libsodium refused the text; it says only that it did.
std::string refusal_reason(std::string_view text) {
  std::size_t symbols = 0;
  while (symbols < text.size() && in_alphabet(text[symbols])) ++symbols;
  std::size_t padding = 0;
  while (symbols + padding < text.size() && text[symbols + padding] == '=') ++padding;
  const std::size_t end = symbols + padding;
  if (end < text.size()) {
    const auto byte = static_cast<unsigned char>(text[end]);
    return "invalid byte " + std::to_string(byte) + " at offset " + std::to_string(end);
  }
  if (symbols % 4 == 1)
    return "invalid length " + std::to_string(symbols) + " of the symbols before the padding";
  const std::size_t needed = symbols % 4 == 0 ? 0 : 4 - symbols % 4;
  if (padding != needed) {
    return "invalid padding: " + std::to_string(padding) + " \"=\" where " +
           std::to_string(needed) + " belong";
  }
  return "invalid last symbol at offset " + std::to_string(symbols - 1) +
         ": its unused bits are not zero";
}

}  // namespace

Result<std::string> decode_base64_strict(std::string_view text) {
  // Three bytes per four symbols, rounded up for a short last group.
  const std::size_t capacity = text.size() / 4 * 3 + 3;
  std::string bytes;
  bytes.resize(capacity);
  std::size_t decoded = 0;
  // No characters to ignore and no end pointer: libsodium then refuses white space, anything
  // after the padding, missing or extra "=" and stray bits in the last symbol.
  if (sodium_base642bin(
          reinterpret_cast<unsigned char*>(bytes.data()), capacity, text.data(), text.size(),
          /*ignore=*/nullptr, &decoded, /*b64_end=*/nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return fail(refusal_reason(text));
  }
  bytes.resize(decoded);
  return bytes;
}

std::string encode_base64(std::string_view bytes) {
  const std::size_t length =
      sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string text(length, '\0');
  sodium_bin2base64(text.data(), length, reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(length - 1);  // the encoder's terminating NUL
  return text;
}

}  // namespace tessavaron::narration
