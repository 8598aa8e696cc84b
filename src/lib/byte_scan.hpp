#pragma once

// The quick pass of a text search: candidate starts are picked sixteen at a time from the bytes
// at a few fixed distances after each start, and only those are checked exactly. A search
// supplies both halves: which starts of a block may match (a mask, from the loaded blocks), and
// whether one start does. Without SSE2 every start is checked exactly.

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessavaron::byte_scan {

#if defined(__SSE2__)
// The sixteen bytes that stand `offset` bytes after each of a block's sixteen starts.
class Block {
 public:
  explicit Block(const char* start) : start_(start) {}
  __m128i at(std::size_t offset) const {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(start_ + offset));
  }

 private:
  const char* start_;
};

// Where the bytes equal `byte` exactly.
inline __m128i equals(__m128i bytes, char byte) {
  return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte));
}
// Where the bytes equal `lower` (lower case) with A-Z and a-z counting as equal. Setting the 0x20
// bit folds a capital onto its letter, and onto no other letter; the bytes it folds onto a letter
// that are not letters are turned away by the exact check. For a `lower` that is no letter, use
// equals().
inline __m128i folded_equals(__m128i bytes, char lower) {
  return _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8(lower));
}
// One bit a start, the lowest for the block's first start.
inline int starts(__m128i hits) { return _mm_movemask_epi8(hits); }
#endif

// The first start at or after `from` that `accept` takes, or npos. `reach` is how many bytes
// from a block's first start `candidates` reads (16 plus its furthest offset); `candidates`
// takes a Block and answers the mask of starts that may match, and `accept` takes a start and
// checks it exactly (it also turns away starts too near the end).
template <class Candidates, class Accept>
std::size_t first_accepted(std::string_view text, std::size_t from,
                           [[maybe_unused]] std::size_t reach,
                           [[maybe_unused]] Candidates&& candidates, Accept&& accept) {
  std::size_t at = from;
#if defined(__SSE2__)
  while (at + reach <= text.size()) {
    for (int mask = candidates(Block(text.data() + at)); mask != 0; mask &= mask - 1) {
      const std::size_t candidate = at + static_cast<std::size_t>(__builtin_ctz(mask));
      if (accept(candidate)) {
        return candidate;
      }
    }
    at += 16;
  }
#endif
  for (; at < text.size(); ++at) {
    if (accept(at)) {
      return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace tessavaron::byte_scan
