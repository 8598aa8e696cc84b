#pragma once

// Byte-level matching for the deck parser. Markup is matched on the deck text itself, treating
// only A-Z and a-z as equal, so that every position found is a position in the deck and a cut can
// never fall inside a multi-byte character (all markers are ASCII).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "lib/text.hpp"

namespace tessavaron::deck::parser_text {

inline constexpr std::size_t NPOS = std::string_view::npos;

using tessavaron::ascii_lower;

// Whether `lower` (lower-case ASCII) stands at `pos`, letters compared without regard to case.
inline bool matches_at(std::string_view text, std::size_t pos, std::string_view lower) {
  if (pos > text.size() || text.size() - pos < lower.size()) {
    return false;
  }
  const char* at = text.data() + pos;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (ascii_lower(static_cast<unsigned char>(at[i])) != static_cast<unsigned char>(lower[i])) {
      return false;
    }
  }
  return true;
}

// A fixed marker text (lower-case ASCII, at most 64 bytes), compared eight bytes at a time: the
// 0x20 bit is set in the text's bytes only where the marker holds a letter, which folds exactly
// that letter's capital onto it and leaves every other byte to compare exactly.
class Marker {
 public:
  consteval explicit Marker(std::string_view lower) : size_(lower.size()) {
    if (lower.size() > 64) {
      throw "marker too long";
    }
    for (std::size_t i = 0; i < lower.size(); ++i) {
      const auto byte = static_cast<unsigned char>(lower[i]);
      const unsigned shift = 8 * (i % 8);
      words_[i / 8] |= std::uint64_t{byte} << shift;
      folds_[i / 8] |= std::uint64_t{byte >= 'a' && byte <= 'z' ? 0x20U : 0U} << shift;
      masks_[i / 8] |= std::uint64_t{0xFF} << shift;
    }
  }

  std::size_t size() const { return size_; }

  // Whether the marker stands at `pos`, letters compared without regard to case.
  bool at(std::string_view text, std::size_t pos) const {
    if (pos > text.size() || text.size() - pos < size_) {
      return false;
    }
    const char* bytes = text.data() + pos;
    if constexpr (std::endian::native == std::endian::little) {
      const auto word_matches = [&](std::size_t word, std::uint64_t value) {
        return ((value | folds_[word]) & masks_[word]) == words_[word];
      };
      const std::size_t room = text.size() - pos;
      std::size_t word = 0;
      // Most markers are short and most texts have room to read two whole words.
      if (room >= 16) {
        if (!word_matches(0, load_word(bytes))) {
          return false;
        }
        if (size_ <= 8) {
          return true;
        }
        if (!word_matches(1, load_word(bytes + 8))) {
          return false;
        }
        if (size_ <= 16) {
          return true;
        }
        word = 2;
      }
      for (; word * 8 < size_; ++word) {
        const std::size_t offset = word * 8;
        std::uint64_t value = 0;
        if (room - offset >= 8) {
          value = load_word(bytes + offset);
        } else {
          for (std::size_t i = 0; offset + i < size_; ++i) {
            value |= std::uint64_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * i);
          }
        }
        if (!word_matches(word, value)) {
          return false;
        }
      }
      return true;
    } else {
      for (std::size_t i = 0; i < size_; ++i) {
        const auto expected = static_cast<unsigned char>(words_[i / 8] >> (8 * (i % 8)));
        if (ascii_lower(static_cast<unsigned char>(bytes[i])) != expected) {
          return false;
        }
      }
      return true;
    }
  }

 private:
  static std::uint64_t load_word(const char* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, 8);
    return value;
  }

  std::size_t size_;
  std::uint64_t words_[8] = {};
  std::uint64_t folds_[8] = {};
  std::uint64_t masks_[8] = {};
};

// The first position at or after `from` holding `byte`, or NPOS.
inline std::size_t find_byte(std::string_view text, char byte, std::size_t from) {
  if (from >= text.size()) {
    return NPOS;
  }
  const void* hit = std::memchr(text.data() + from, byte, text.size() - from);
  return hit == nullptr ? NPOS
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

}  // namespace tessavaron::deck::parser_text
