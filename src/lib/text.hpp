#pragma once

// The text helpers every folder shares: ASCII case folding, hexadecimal digits and URL
// percent-decoding, and reading UTF-8 one code point at a time. Byte strings are UTF-8 unless a
// function says otherwise.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessavaron {

// A..Z to a..z; every other byte, ASCII or not, stays as it is.
constexpr unsigned char ascii_lower(unsigned char byte) {
  return static_cast<unsigned char>(byte + ((static_cast<unsigned char>(byte - 'A') < 26U) << 5));
}
constexpr char ascii_lower(char c) {
  return static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
}
std::string ascii_lowered(std::string_view text);
// a..z to A..Z; every other byte stays as it is.
std::string ascii_uppered(std::string_view text);
// The value of an ASCII hexadecimal digit (either case), or -1 for any other byte.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}
// Percent-decoding as URL paths use it: "%41" is "A"; a "%" not followed by two hexadecimal
// digits stays as written; "+" stays "+".
std::string percent_decode(std::string_view text);
// Equal once both are folded by ascii_lower.
bool ascii_equals_ignoring_case(std::string_view a, std::string_view b);
// The first position at or after `from` (the last position, for rfind) where `needle`, given in
// lower case, stands in `text` with A-Z and a-z counting as equal and every other byte compared
// exactly. Bytes of multi-byte characters never equal an ASCII letter, so positions are those of
// the text itself. npos when there is none, and for an empty needle.
std::size_t find_ignoring_ascii_case(std::string_view text, std::string_view needle,
                                     std::size_t from = 0);
std::size_t rfind_ignoring_ascii_case(std::string_view text, std::string_view needle);

// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);
// The length in bytes (1 to 4) of the well-formed UTF-8 sequence at the start of `bytes`; 0 when
// it is ill-formed or cut short, and for no bytes.
std::size_t utf8_sequence_length(std::string_view bytes);

struct Utf8Char {
  char32_t code_point = 0;
  std::size_t length = 0;  // in bytes, 1 to 4
};
// The well-formed UTF-8 sequence at the start of `bytes`, or nothing (also for no bytes).
std::optional<Utf8Char> decode_utf8(std::string_view bytes);

// Unicode's White_Space property.
constexpr bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace tessavaron
