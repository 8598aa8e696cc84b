#pragma once

// Byte-level matching for the deck parser. Markup is matched on the deck text itself, treating
// only A-Z and a-z as equal, so that every position found is a position in the deck and a cut can
// never fall inside a multi-byte character (all markers are ASCII).

#include <cstddef>
#include <cstring>
#include <string_view>

namespace tessavaron::server::parser_text {

inline constexpr std::size_t npos = std::string_view::npos;

inline constexpr unsigned char ascii_lower(unsigned char byte) {
  return static_cast<unsigned char>(byte + ((static_cast<unsigned char>(byte - 'A') < 26U) << 5));
}

// Whether `lower` (lower-case ASCII) stands at `pos`, letters compared without regard to case.
inline bool matches_at(std::string_view text, std::size_t pos, std::string_view lower) {
  if (pos > text.size() || text.size() - pos < lower.size()) return false;
  const char* at = text.data() + pos;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (ascii_lower(static_cast<unsigned char>(at[i])) != static_cast<unsigned char>(lower[i])) {
      return false;
    }
  }
  return true;
}

// The first position at or after `from` holding `byte`, or npos.
inline std::size_t find_byte(std::string_view text, char byte, std::size_t from) {
  if (from >= text.size()) return npos;
  const void* hit = std::memchr(text.data() + from, byte, text.size() - from);
  return hit == nullptr ? npos
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// The first occurrence of `lower` at or after `from`, letters compared without regard to case.
// The needle's first byte must not be a letter (every marker begins with "<").
inline std::size_t find_ci(std::string_view text, std::string_view lower, std::size_t from) {
  for (std::size_t at = find_byte(text, lower.front(), from); at != npos;
       at = find_byte(text, lower.front(), at + 1)) {
    if (matches_at(text, at, lower)) return at;
  }
  return npos;
}

}  // namespace tessavaron::server::parser_text
