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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Which "<" a search stops at: one followed by one of up to three letters, or by "/" and a
// letter (ASCII case ignored, letters given in lower case, 0 for none). Every marker the parser
// looks for begins with "<" and a letter or "</" and a letter, so a search can pass over all
// other markup quickly and then compare the whole marker only where the filter lets it through.
struct TagFilter {
  char letters[3] = {0, 0, 0};
  char closing = 0;
};

inline bool passes(const TagFilter& filter, std::string_view text, std::size_t at) {
  if (at + 1 >= text.size()) {
    return false;
  }
  const auto second = static_cast<unsigned char>(text[at + 1]);
  const unsigned char lower = ascii_lower(second);
  for (const char letter : filter.letters) {
    if (letter != 0 && lower == static_cast<unsigned char>(letter)) {
      return true;
    }
  }
  return filter.closing != 0 && second == '/' && at + 2 < text.size() &&
         ascii_lower(static_cast<unsigned char>(text[at + 2])) ==
             static_cast<unsigned char>(filter.closing);
}

// The first "<" at or after `from` that the filter lets through, or NPOS.
inline std::size_t find_tag(std::string_view text, std::size_t from, const TagFilter& filter) {
  const std::size_t size = text.size();
  if (from >= size) {
    return NPOS;
  }
  std::size_t at = from;
#if defined(__SSE2__)
  // Sixteen positions at a time: "<" at the position and the filter's bytes after it. Setting
  // the 0x20 bit folds capitals onto lower case (and some other bytes onto letters, which the
  // exact check below turns away); a disabled letter is 0, which no byte with that bit set equals.
  const char* data = text.data();
  const __m128i less_than = _mm_set1_epi8('<');
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i letter0 = _mm_set1_epi8(filter.letters[0]);
  const __m128i letter1 = _mm_set1_epi8(filter.letters[1]);
  const __m128i letter2 = _mm_set1_epi8(filter.letters[2]);
  const __m128i closing = _mm_set1_epi8(filter.closing);
  while (at + 18 <= size) {
    const auto* block = reinterpret_cast<const __m128i*>(data + at);
    const __m128i first = _mm_loadu_si128(block);
    const int lt_mask = _mm_movemask_epi8(_mm_cmpeq_epi8(first, less_than));
    if (lt_mask != 0) {
      const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
      const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 2));
      const __m128i second_folded = _mm_or_si128(second, case_bit);
      const __m128i third_folded = _mm_or_si128(third, case_bit);
      __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(second_folded, letter0),
                                 _mm_cmpeq_epi8(second_folded, letter1));
      hit = _mm_or_si128(hit, _mm_cmpeq_epi8(second_folded, letter2));
      hit = _mm_or_si128(
          hit, _mm_and_si128(_mm_cmpeq_epi8(second, slash), _mm_cmpeq_epi8(third_folded, closing)));
      for (int mask = lt_mask & _mm_movemask_epi8(hit); mask != 0; mask &= mask - 1) {
        const std::size_t candidate = at + static_cast<std::size_t>(__builtin_ctz(mask));
        if (passes(filter, text, candidate)) {
          return candidate;
        }
      }
    }
    at += 16;
  }
#endif
  for (; at < size; ++at) {
    if (text[at] == '<' && passes(filter, text, at)) {
      return at;
    }
  }
  return NPOS;
}

// The first "<" at or after `from` that may begin "<div class" or "<section class" (ASCII case
// ignored): a quicker filter for slide openings than the tag name alone, which would stop at
// every `<divider>` or `<span>` as well. Callers compare the whole opening where it stops.
inline std::size_t find_class_tag(std::string_view text, std::size_t from) {
  static constexpr Marker DIV{"<div c"};
  static constexpr Marker SECTION{"<section c"};
  const auto may_begin = [&](std::size_t at) {
    return text[at] == '<' && (DIV.at(text, at) || SECTION.at(text, at));
  };
  const std::size_t size = text.size();
  if (from >= size) {
    return NPOS;
  }
  std::size_t at = from;
#if defined(__SSE2__)
  const char* data = text.data();
  const auto load = [&](std::size_t offset) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + offset));
  };
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const auto equals = [](__m128i bytes, char byte) {
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte));
  };
  const auto folded_equals = [&](__m128i bytes, char lower) {
    return _mm_cmpeq_epi8(_mm_or_si128(bytes, case_bit), _mm_set1_epi8(lower));
  };
  // The last load reads 16 bytes from offset 9.
  while (at + 25 <= size) {
    const int lt_mask = _mm_movemask_epi8(equals(load(0), '<'));
    if (lt_mask != 0) {
      const __m128i div =
          _mm_and_si128(folded_equals(load(1), 'd'),
                        _mm_and_si128(equals(load(4), ' '), folded_equals(load(5), 'c')));
      const __m128i section =
          _mm_and_si128(folded_equals(load(1), 's'),
                        _mm_and_si128(equals(load(8), ' '), folded_equals(load(9), 'c')));
      for (int mask = lt_mask & _mm_movemask_epi8(_mm_or_si128(div, section)); mask != 0;
           mask &= mask - 1) {
        const std::size_t candidate = at + static_cast<std::size_t>(__builtin_ctz(mask));
        if (may_begin(candidate)) {
          return candidate;
        }
      }
    }
    at += 16;
  }
#endif
  for (; at < size; ++at) {
    if (may_begin(at)) {
      return at;
    }
  }
  return NPOS;
}

}  // namespace tessavaron::deck::parser_text
