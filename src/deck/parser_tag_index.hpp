#pragma once

// Marks, 64 bytes at a time, where an opening or closing of one tag name may begin ("<" or "</"
// and the name's first letter, ASCII case ignored) and where ">" stands, so that a body walk moves
// from mark to mark with bit operations instead of running a search per step. Only the chunk last
// asked for is kept: a walk moves forward, so the next question nearly always falls into it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "deck/parser_text.hpp"

namespace tessavaron::deck::parser_text {

class TagIndex {
 public:
  // `letter`: the tag name's first letter, in lower case.
  TagIndex(std::string_view text, char letter) : text_(text), letter_(letter) {}

  // The first position at or after `from` (and before `limit`, if one is given) holding "<" and
  // the letter or "</" and the letter; NPOS when there is none.
  std::size_t next_tag(std::size_t from, std::size_t limit = NPOS) {
    return next(from, limit, &Chunk::tags);
  }
  // The last position before `before` holding "</" and the letter, or NPOS. Reads the text
  // backwards on its own, without the chunk cache, looking for closings alone.
  std::size_t last_closing_tag(std::size_t before = NPOS) const {
    if (before > text_.size()) {
      before = text_.size();
    }
    std::size_t end = before;  // positions below `end` remain to be looked at
    // The last two positions cannot hold a whole "</" and letter, and a block needs them to read.
    while (end > 0 && end + 2 > text_.size()) {
      --end;
      if (closing_tag_at(end)) {
        return end;
      }
    }
#if defined(__SSE2__)
    const char* data = text_.data();
    const __m128i less_than = _mm_set1_epi8('<');
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i case_bit = _mm_set1_epi8(0x20);
    const __m128i letter = _mm_set1_epi8(letter_);
    // A block of 16 positions from `start` reads up to start + 18.
    while (end >= 16) {
      const std::size_t start = end - 16;
      const auto load = [&](std::size_t offset) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + start + offset));
      };
      const __m128i closes = _mm_and_si128(
          _mm_and_si128(_mm_cmpeq_epi8(load(0), less_than), _mm_cmpeq_epi8(load(1), slash)),
          _mm_cmpeq_epi8(_mm_or_si128(load(2), case_bit), letter));
      const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(closes));
      if (bits != 0) {
        return start + 31 - static_cast<std::size_t>(__builtin_clz(bits));
      }
      end = start;
    }
#endif
    while (end > 0) {
      --end;
      if (closing_tag_at(end)) {
        return end;
      }
    }
    return NPOS;
  }

  // The first ">" at or after `from`.
  std::size_t next_tag_end(std::size_t from) { return next(from, NPOS, &Chunk::tag_ends); }

 private:
  struct Chunk {
    std::size_t index = NPOS;
    std::uint64_t tags = 0;      // openings and closings
    std::uint64_t closings = 0;  // closings alone
    std::uint64_t tag_ends = 0;
  };

  std::size_t next(std::size_t from, std::size_t limit, std::uint64_t Chunk::*marks) {
    if (limit > text_.size()) {
      limit = text_.size();
    }
    if (from >= limit) {
      return NPOS;
    }
    std::size_t chunk = from / 64;
    load(chunk);
    std::uint64_t bits = chunk_.*marks & (~std::uint64_t{0} << (from % 64));
    while (bits == 0) {
      ++chunk;
      if (chunk * 64 >= limit) {
        return NPOS;
      }
      load(chunk);
      bits = chunk_.*marks;
    }
    const std::size_t found = chunk * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
    return found < limit ? found : NPOS;
  }

  bool opening_tag_at(std::size_t at) const {
    return text_[at] == '<' && at + 1 < text_.size() &&
           ascii_lower(static_cast<unsigned char>(text_[at + 1])) ==
               static_cast<unsigned char>(letter_);
  }
  bool closing_tag_at(std::size_t at) const {
    return text_[at] == '<' && at + 2 < text_.size() && text_[at + 1] == '/' &&
           ascii_lower(static_cast<unsigned char>(text_[at + 2])) ==
               static_cast<unsigned char>(letter_);
  }

  void load(std::size_t chunk) {
    if (chunk_.index == chunk) {
      return;
    }
    chunk_ = Chunk{chunk, 0, 0, 0};
    const std::size_t base = chunk * 64;
#if defined(__SSE2__)
    // The letter is a letter, so setting the 0x20 bit folds exactly its capital onto it.
    if (base + 64 + 2 <= text_.size()) {
      const char* data = text_.data() + base;
      const __m128i less_than = _mm_set1_epi8('<');
      const __m128i greater_than = _mm_set1_epi8('>');
      const __m128i slash = _mm_set1_epi8('/');
      const __m128i case_bit = _mm_set1_epi8(0x20);
      const __m128i letter = _mm_set1_epi8(letter_);
      for (int part = 0; part < 4; ++part) {
        const char* at = data + static_cast<std::size_t>(part) * 16;
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
        const __m128i opens = _mm_cmpeq_epi8(_mm_or_si128(second, case_bit), letter);
        const __m128i closes = _mm_and_si128(_mm_cmpeq_epi8(second, slash),
                                             _mm_cmpeq_epi8(_mm_or_si128(third, case_bit), letter));
        const __m128i starts = _mm_cmpeq_epi8(first, less_than);
        const auto tags = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_and_si128(starts, _mm_or_si128(opens, closes))));
        const auto closings =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(starts, closes)));
        const auto ends =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(first, greater_than)));
        chunk_.tags |= std::uint64_t{tags} << (part * 16);
        chunk_.closings |= std::uint64_t{closings} << (part * 16);
        chunk_.tag_ends |= std::uint64_t{ends} << (part * 16);
      }
      return;
    }
#endif
    const std::size_t end = base + 64 < text_.size() ? base + 64 : text_.size();
    for (std::size_t at = base; at < end; ++at) {
      const std::uint64_t bit = std::uint64_t{1} << (at - base);
      if (opening_tag_at(at)) {
        chunk_.tags |= bit;
      }
      if (closing_tag_at(at)) {
        chunk_.tags |= bit;
        chunk_.closings |= bit;
      }
      if (text_[at] == '>') {
        chunk_.tag_ends |= bit;
      }
    }
  }

  std::string_view text_;
  char letter_;
  Chunk chunk_;
};

}  // namespace tessavaron::deck::parser_text
