#pragma once

// Marks, 64 bytes at a time, where an opening or closing of one tag name may begin ("<" or "</"
// and the name's first letter, ASCII case ignored) and where ">" stands, so that a body walk moves
// from mark to mark with bit operations instead of running a search per step. Only the chunk last
// asked for is kept: a walk moves forward, so the next question nearly always falls into it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/parser_text.hpp"

namespace tessavaron::server::parser_text {

class TagIndex {
 public:
  // `letter`: the tag name's first letter, in lower case.
  TagIndex(std::string_view text, char letter) : text_(text), letter_(letter) {}

  // The first position at or after `from` holding "<" and the letter or "</" and the letter.
  std::size_t next_tag(std::size_t from) { return next(from, &Chunk::tags); }
  // The first ">" at or after `from`.
  std::size_t next_tag_end(std::size_t from) { return next(from, &Chunk::tag_ends); }

 private:
  struct Chunk {
    std::size_t index = npos;
    std::uint64_t tags = 0;
    std::uint64_t tag_ends = 0;
  };

  std::size_t next(std::size_t from, std::uint64_t Chunk::*marks) {
    if (from >= text_.size()) return npos;
    std::size_t chunk = from / 64;
    load(chunk);
    std::uint64_t bits = chunk_.*marks & (~std::uint64_t{0} << (from % 64));
    while (bits == 0) {
      ++chunk;
      if (chunk * 64 >= text_.size()) return npos;
      load(chunk);
      bits = chunk_.*marks;
    }
    return chunk * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
  }

  bool tag_at(std::size_t at) const {
    if (text_[at] != '<' || at + 1 >= text_.size()) return false;
    const auto second = static_cast<unsigned char>(text_[at + 1]);
    if (ascii_lower(second) == static_cast<unsigned char>(letter_)) return true;
    return second == '/' && at + 2 < text_.size() &&
           ascii_lower(static_cast<unsigned char>(text_[at + 2])) ==
               static_cast<unsigned char>(letter_);
  }

  void load(std::size_t chunk) {
    if (chunk_.index == chunk) return;
    chunk_ = Chunk{chunk, 0, 0};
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
        const char* at = data + part * 16;
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
        const __m128i named =
            _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(second, case_bit), letter),
                         _mm_and_si128(_mm_cmpeq_epi8(second, slash),
                                       _mm_cmpeq_epi8(_mm_or_si128(third, case_bit), letter)));
        const auto tags = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, less_than), named)));
        const auto ends =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(first, greater_than)));
        chunk_.tags |= std::uint64_t{tags} << (part * 16);
        chunk_.tag_ends |= std::uint64_t{ends} << (part * 16);
      }
      return;
    }
#endif
    const std::size_t end = base + 64 < text_.size() ? base + 64 : text_.size();
    for (std::size_t at = base; at < end; ++at) {
      if (tag_at(at)) chunk_.tags |= std::uint64_t{1} << (at - base);
      if (text_[at] == '>') chunk_.tag_ends |= std::uint64_t{1} << (at - base);
    }
  }

  std::string_view text_;
  char letter_;
  Chunk chunk_;
};

}  // namespace tessavaron::server::parser_text
