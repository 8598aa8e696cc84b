/*
 * Finds slide elements by plain repeated substring search. reference_slides takes the earliest of
 * four opening forms from a cursor, then finds its end by counting openings and closings of the
 * same tag name, and returns the start and end offsets of each slide.
 */
#pragma once

// A deliberately plain transcription of the slide rules, used only to check the real parser: one
// search per rule step, every search from scratch, no shared scanning and no memory between
// candidates. Quadratic on hostile input, so keep its inputs small.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessavaron::testing {

inline constexpr std::size_t NOT_FOUND = std::string_view::npos;

// Letter case is folded for ASCII only, so every byte outside A–Z, including each non-ASCII byte,
// must match exactly.
inline bool reference_equal_ignoring_case(char a, char b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(a) == lower(b);
}

// Returns the first position at or after from where needle matches, ignoring ASCII case, or
// NOT_FOUND. An empty needle matches at from whenever from ≤ text.size().
inline std::size_t reference_find(std::string_view text, std::string_view needle,
                                  std::size_t from) {
  for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; i < needle.size() && same; ++i) {
      same = reference_equal_ignoring_case(text[at + i], needle[i]);
    }
    if (same) {
      return at;
    }
  }
  return NOT_FOUND;
}

// Byte offsets into the text: start is the '<' of the opening, and end is one past the closing
// tag.
struct ReferenceSlide {
  std::size_t start;
  std::size_t end;
};

inline std::vector<ReferenceSlide> reference_slides(std::string_view text) {
  struct Opening {
    std::string_view text;
    char quote;
    std::string_view name;
  };
  // Each opening text stops right after "slide". The check below then requires the matching quote,
  // a space or '>' as the next character, so "slide-title" is passed over.
  const Opening openings[] = {{"<div class=\"slide", '"', "div"},
                              {"<div class='slide", '\'', "div"},
                              {"<section class=\"slide", '"', "section"},
                              {"<section class='slide", '\'', "section"}};
  std::vector<ReferenceSlide> slides;
  std::size_t cursor = 0;
  for (;;) {
    std::size_t start = NOT_FOUND;
    std::string_view name;
    for (const Opening& opening : openings) {
      std::size_t at = reference_find(text, opening.text, cursor);
      while (at != NOT_FOUND) {
        const std::size_t next = at + opening.text.size();
        // Because next must be inside the text, an opening that ends exactly at the end of the
        // text is rejected.
        if (next < text.size() &&
            (text[next] == opening.quote || text[next] == ' ' || text[next] == '>')) {
          break;
        }
        at = reference_find(text, opening.text, at + 1);
      }
      if (at != NOT_FOUND && at < start) {
        start = at;
        name = opening.name;
      }
    }
    if (start == NOT_FOUND) {
      return slides;
    }
    const std::string open_text = "<" + std::string(name);
    const std::string close_text = "</" + std::string(name) + ">";
    std::size_t end = NOT_FOUND;
    // The closing search begins after the first '>' that follows the opening. If there is no such
    // '>', end stays unset and the opening is skipped.
    std::size_t gt = text.find('>', start);
    if (gt != NOT_FOUND) {
      std::size_t position = gt + 1;
      std::size_t depth = 0;
      while (position < text.size()) {
        // At each step, whichever comes first, another opening of the same name or the closing,
        // changes the depth. A closing met at depth 0 ends the slide.
        const std::size_t close = reference_find(text, close_text, position);
        if (close == NOT_FOUND) {
          break;
        }
        const std::size_t open = reference_find(text, open_text, position);
        if (open != NOT_FOUND && open < close) {
          const std::size_t open_gt = text.find('>', open);
          if (open_gt == NOT_FOUND) {
            break;
          }
          ++depth;
          position = open_gt + 1;
          continue;
        }
        if (depth == 0) {
          end = close + close_text.size();
          break;
        }
        --depth;
        position = close + close_text.size();
      }
    }
    // An opening with no matching closing is dropped, and the search resumes one byte after it, so
    // later openings, including ones inside it, can still count. A found slide resumes the search
    // at its end, so openings nested inside it belong to it.
    if (end == NOT_FOUND) {
      cursor = start + 1;
    } else {
      slides.push_back({start, end});
      cursor = end;
    }
  }
}

}  // namespace tessavaron::testing
