/*
 * Implements the shared text helpers: ASCII case folding, case-insensitive comparison and search,
 * UTF-8 validation and decoding, and URL percent-decoding. The forward search first picks
 * candidate positions, by SIMD comparison of the needle's first three bytes where SSE2 is
 * available. It then confirms each candidate with the same byte-by-byte match the backward search
 * uses. Validation and decoding both rest on utf8_sequence_length.
 */
#include "lib/text.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "lib/byte_scan.hpp"

namespace tessavaron {

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = ascii_lower(c);
  }
  return out;
}

std::string ascii_uppered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

namespace {

// Whether `needle` (lower case) stands at `at`, A-Z and a-z counting as equal.
bool matches_ignoring_ascii_case(std::string_view text, std::size_t at, std::string_view needle) {
  for (std::size_t i = 0; i < needle.size(); ++i) {
    if (ascii_lower(text[at + i]) != needle[i]) {
      return false;
    }
  }
  return true;
}

bool is_lower_letter(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

std::size_t find_ignoring_ascii_case(std::string_view text, std::string_view needle,
                                     std::size_t from) {
  // Rejects before any indexing: when `from` is past the end or too little text is left, no start
  // fits.
  if (needle.empty() || from > text.size() || text.size() - from < needle.size()) {
    return std::string_view::npos;
  }
  const std::size_t last_start = text.size() - needle.size();
  const auto accept = [&](std::size_t at) {
    // Candidates can lie past the last start that leaves room for the whole needle, so each one is
    // bounded before the match reads text[at + i].
    return at <= last_start && matches_ignoring_ascii_case(text, at, needle);
  };
#if defined(__SSE2__)
  // Markup is full of the few bytes needles begin with ("<" and "</" above all), so candidates
  // are taken by the needle's first three bytes together; a shorter needle has every start
  // checked.
  const auto fold_of = [](char c) { return _mm_set1_epi8(is_lower_letter(c) ? 0x20 : 0); };
  const bool three = needle.size() >= 3;
  const std::array<__m128i, 3> wanted{_mm_set1_epi8(needle[0]),
                                      _mm_set1_epi8(three ? needle[1] : '\0'),
                                      _mm_set1_epi8(three ? needle[2] : '\0')};
  // ORing a text byte with 0x20 folds A-Z onto a-z, so a lower-case needle letter `x` matches both
  // `x` and its upper-case form; every other needle byte gets no fold and matches exactly.
  const std::array<__m128i, 3> folds{fold_of(needle[0]), fold_of(three ? needle[1] : '\0'),
                                     fold_of(three ? needle[2] : '\0')};
  const auto candidates = [&](const byte_scan::Block& block) {
    if (!three) {
      // Every bit set: each position of the block is handed to `accept`.
      return 0xFFFF;
    }
    __m128i hits = _mm_cmpeq_epi8(_mm_or_si128(block.at(0), folds[0]), wanted[0]);
    hits = _mm_and_si128(hits, _mm_cmpeq_epi8(_mm_or_si128(block.at(1), folds[1]), wanted[1]));
    hits = _mm_and_si128(hits, _mm_cmpeq_epi8(_mm_or_si128(block.at(2), folds[2]), wanted[2]));
    return byte_scan::starts(hits);
  };
#else
  const auto candidates = [](const auto&) { return 0; };
#endif
  return byte_scan::first_accepted(text, from, 18, candidates, accept);
}

std::size_t rfind_ignoring_ascii_case(std::string_view text, std::string_view needle) {
  if (needle.empty() || text.size() < needle.size()) {
    return std::string_view::npos;
  }
  // The post-decrement tests before use, so the first start tried is size - needle.size() and the
  // loop ends after 0 without wrapping.
  for (std::size_t start = text.size() - needle.size() + 1; start-- > 0;) {
    if (matches_ignoring_ascii_case(text, start, needle)) {
      return start;
    }
  }
  return std::string_view::npos;
}

bool ascii_equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) {
      return false;
    }
  }
  return true;
}

std::size_t utf8_sequence_length(std::string_view bytes) {
  if (bytes.empty()) {
    return 0;
  }
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  // The bounds narrow only the second byte, which is where overlong, surrogate and out-of-range
  // sequences differ from valid ones; the later bytes only need the 10xxxxxx form.
  unsigned min_second = 0x80;
  unsigned max_second = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) {
      min_second = 0xA0;  // no overlong forms
    }
    if (lead == 0xED) {
      max_second = 0x9F;  // no surrogates
    }
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) {
      min_second = 0x90;
    }
    if (lead == 0xF4) {
      max_second = 0x8F;  // nothing past U+10FFFF
    }
  } else {
    return 0;
  }
  if (bytes.size() < length) {
    return 0;
  }
  const auto second = static_cast<unsigned char>(bytes[1]);
  if (second < min_second || second > max_second) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
      return 0;
    }
  }
  return length;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Most decks are ASCII: skip eight such bytes at a time.
    if (bytes.size() - at >= 8) {
      std::uint64_t word;
      // memcpy reads the eight bytes without an alignment requirement, and a zero result of the
      // mask means no byte has its top bit set.
      std::memcpy(&word, bytes.data() + at, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        at += 8;
        continue;
      }
    }
    const std::size_t length = utf8_sequence_length(bytes.substr(at));
    if (length == 0) {
      return false;
    }
    at += length;
  }
  return true;
}

std::optional<Utf8Char> decode_utf8(std::string_view bytes) {
  const std::size_t length = utf8_sequence_length(bytes);
  if (length == 0) {
    return std::nullopt;
  }
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (length == 1) {
    return Utf8Char{lead, 1};
  }
  // The lead keeps its low 7 - length bits: for C3 A9, (0xC3 & 0x1F) << 6 | (0xA9 & 0x3F) gives
  // 0xE9.
  char32_t code_point = lead & (0xFFU >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    code_point = (code_point << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3FU);
  }
  return Utf8Char{code_point, length};
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The escape needs both digits inside the text, so "%4" at the end is copied as written.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_digit_value(text[i + 1]);
      const int low = hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // For "%41", 4 * 16 + 1 gives 65, and `i` skips the two digits.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace tessavaron
