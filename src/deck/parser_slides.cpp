#include "deck/parser_slides.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "deck/parser_tag_index.hpp"
#include "deck/parser_text.hpp"

// The slide pass moves a cursor through the deck. At each slide opening it follows the element's
// body, counting nested openings of the same tag name against closings, until the closing that
// ends the element. An element that is never closed is passed over and the search goes on one
// byte after its start, so a closed slide inside it is still found.
//
// Followed naively, that rule rescans the rest of the deck for every unclosed opening: a deck of
// many unclosed slide openings would take quadratic time. Two observations keep it linear while
// giving the same answer:
//
// - A body walk's path (the positions it visits and whether each step nests or closes) depends
//   only on where it is, not on its depth; the depth only decides where the walk stops. So every
//   walk that reaches a position follows the same path from there on.
// - Every opening of a tag name after the start of an unclosed element lies on that element's
//   path, inside one of its nested opening tags, or past the point where the path died. Each
//   later slide of that tag name therefore starts its body on the path (or fails at once).
//
// So while a walk goes, it notes each position on its path where a later slide of its tag name
// could begin its body (right after a nested tag that holds a slide opening), and settles each
// one's end like matching brackets when the closing at that position's depth arrives. When the
// walk succeeds the notes are dropped: the cursor jumps past the element, so successful walks
// never cover the same text twice. When it fails, the notes of this first unclosed element of the
// tag name are kept, and every later slide of that tag name looks its end up instead of walking.

namespace tessavaron::deck {
namespace {

using parser_text::ascii_lower;
using parser_text::find_byte;
using parser_text::find_class_tag;
using parser_text::Marker;
using parser_text::NPOS;

enum class TagName : std::uint8_t { Div, Section };

// Whether a slide opening of the tag name starts at `at`: `<div class="slide`, `<div class='slide`
// (or the same with section) followed by its own quote, a blank or ">".
bool opening_at(std::string_view html, std::size_t at, TagName tag) {
  static constexpr Marker DIV_HEAD{"<div class="};
  static constexpr Marker SECTION_HEAD{"<section class="};
  static constexpr Marker WORD{"slide"};
  const Marker& head = tag == TagName::Div ? DIV_HEAD : SECTION_HEAD;
  const std::size_t quote_at = at + head.size();
  // The quote, the word and the byte after it must all lie inside the text; the blank after the
  // tag name turns other tags with the same first letters away before any longer comparison.
  if (quote_at + 6 >= html.size() || html[quote_at - 7] != ' ' || !head.at(html, at)) {
    return false;
  }
  const char quote = html[quote_at];
  if ((quote != '"' && quote != '\'') || !WORD.at(html, quote_at + 1)) {
    return false;
  }
  const char next = html[quote_at + 6];
  return next == quote || next == ' ' || next == '>';
}

struct Candidate {
  std::size_t start = NPOS;
  TagName tag = TagName::Div;
};

// The earliest slide opening at or after the cursor. The cursor only moves forward, so an answer
// that still lies at or after it stays the earliest and is not searched for again.
class OpeningScanner {
 public:
  explicit OpeningScanner(std::string_view html) : html_(html) {}

  Candidate next(std::size_t cursor) {
    if (cursor >= searched_from_ && (found_.start == NPOS || cursor <= found_.start)) {
      return found_;
    }
    searched_from_ = cursor;
    found_ = scan(cursor);
    return found_;
  }

 private:
  Candidate scan(std::size_t from) const {
    for (std::size_t at = find_class_tag(html_, from); at != NPOS;
         at = find_class_tag(html_, at + 1)) {
      const TagName tag = ascii_lower(static_cast<unsigned char>(html_[at + 1])) == 'd'
                              ? TagName::Div
                              : TagName::Section;
      if (opening_at(html_, at, tag)) {
        return {at, tag};
      }
    }
    return {};
  }

  std::string_view html_;
  std::size_t searched_from_ = NPOS;
  Candidate found_;
};

// The first ">" at or after a slide's start. Starts only grow, and every start up to the last
// answer shares that answer.
class TagEndFinder {
 public:
  explicit TagEndFinder(std::string_view html) : html_(html) {}

  std::size_t next(std::size_t from) {
    if (from >= searched_from_ && (found_ == NPOS || from <= found_)) {
      return found_;
    }
    searched_from_ = from;
    found_ = find_byte(html_, '>', from);
    return found_;
  }

 private:
  std::string_view html_;
  std::size_t searched_from_ = NPOS;
  std::size_t found_ = NPOS;
};

// Body walks for one tag name ("<div" against "</div>", or "<section" against "</section>").
// Notes of an unclosed element are kept as `Offset`s: 32 bits for any deck below 4 GiB, which
// keeps the notes of a hostile deck small.
template <class Offset>
class TagFamily {
 public:
  // `letter`: the first letter of the tag name, which both markers hold after "<" or "</".
  TagFamily(std::string_view html, TagName tag, const Marker& opening, const Marker& closing,
            char letter)
      : html_(html),
        tag_(tag),
        opening_(opening),
        closing_(closing),
        letter_(letter),
        marks_(html, letter) {}

  // The end (one past the closing text) of the element whose opening tag ends right before
  // `body`, or NPOS when it is never closed.
  std::size_t element_end(std::size_t body) {
    if (recorded_) {
      while (hint_ < starts_.size() && starts_[hint_] < body) {
        ++hint_;
      }
      if (hint_ < starts_.size() && starts_[hint_] == body) {
        return ends_[hint_] == NEVER ? NPOS : ends_[hint_];
      }
      // Not on the recorded path: only past the point where it died, where a walk fails at once.
      return walk(body, false);
    }
    const std::size_t end = walk(body, true);
    if (end != NPOS) {
      starts_.clear();
      ends_.clear();
      waiting_.clear();
      return end;
    }
    // The first element of this tag name that is never closed: keep what its walk learnt.
    recorded_ = true;
    for (const Offset waiting : waiting_) {
      ends_[waiting] = NEVER;
    }
    waiting_ = {};
    return NPOS;
  }

 private:
  static constexpr Offset NEVER = std::numeric_limits<Offset>::max();

  struct Step {
    enum Kind : std::uint8_t { Dead, Nested, Closed } kind;
    std::size_t next;
    bool slide_inside = false;  // a slide opening of this tag name lies in the nested tag
  };

  std::size_t last_closing() {
    if (!last_closing_known_) {
      last_closing_known_ = true;
      // The index finds where "</" and the letter stand; the whole closing text must follow.
      parser_text::TagIndex backwards(html_, letter_);
      for (std::size_t at = backwards.last_closing_tag(); at != NPOS;
           at = backwards.last_closing_tag(at)) {
        if (closing_.at(html_, at)) {
          last_closing_ = at;
          break;
        }
      }
    }
    return last_closing_;
  }

  // Whether a slide opening of this tag name starts in [from, to). Each one begins with "<" and
  // the tag name's letter, so only the index's marks need a look.
  bool has_slide_opening(std::size_t from, std::size_t to) {
    for (std::size_t at = from; at != NPOS; at = marks_.next_tag(at + 1, to)) {
      if (opening_at(html_, at, tag_)) {
        return true;
      }
    }
    return false;
  }

  // One step of a body walk from `position`: into a nested opening (past its ">"), past a closing,
  // or nowhere because the element cannot be closed from here.
  Step step_from(std::size_t position, bool want_slides) {
    const std::size_t last = last_closing();
    if (position >= html_.size() || last == NPOS || last < position) {
      return {Step::Dead, NPOS};
    }
    // A closing text lies ahead, so this loop ends on it at the latest.
    for (std::size_t at = marks_.next_tag(position);; at = marks_.next_tag(at + 1)) {
      if (closing_.at(html_, at)) {
        return {Step::Closed, at + closing_.size()};
      }
      if (opening_.at(html_, at)) {
        const std::size_t tag_end = marks_.next_tag_end(at);
        if (tag_end == NPOS) {
          return {Step::Dead, NPOS};
        }
        return {Step::Nested, tag_end + 1, want_slides && has_slide_opening(at, tag_end)};
      }
    }
  }

  // Notes a position where a later walk may start, at the current depth, as waiting for its end.
  void note_start(std::size_t position, std::size_t depth) {
    waiting_.push_back(static_cast<Offset>(starts_.size()));
    starts_.push_back(static_cast<Offset>(position));
    ends_.push_back(static_cast<Offset>(depth));  // the depth, until the end replaces it
  }

  // Follows the body from `body` at depth 0. With `record`, the body and every position right
  // after a nested tag that holds a slide opening are noted with the end that a walk starting
  // there would reach (the first closing taken at that position's depth), so that, should this
  // element never close, later slides inside it need no walk of their own.
  std::size_t walk(std::size_t body, bool record) {
    if (record) {
      note_start(body, 0);
    }
    std::size_t depth = 0;
    for (Step step = step_from(body, record); step.kind != Step::Dead;
         step = step_from(step.next, record)) {
      if (step.kind == Step::Nested) {
        ++depth;
        if (step.slide_inside) {
          note_start(step.next, depth);
        }
        continue;
      }
      if (depth == 0) {
        return step.next;
      }
      // Depths of waiting starts never decrease towards the back.
      while (!waiting_.empty() && ends_[waiting_.back()] == depth) {
        ends_[waiting_.back()] = static_cast<Offset>(step.next);
        waiting_.pop_back();
      }
      --depth;
    }
    return NPOS;
  }

  std::string_view html_;
  TagName tag_;
  const Marker& opening_;
  const Marker& closing_;
  char letter_;
  parser_text::TagIndex marks_;
  bool last_closing_known_ = false;
  std::size_t last_closing_ = NPOS;
  bool recorded_ = false;
  std::vector<Offset> starts_;   // strictly increasing body positions
  std::vector<Offset> ends_;     // the end, the depth while waiting, NEVER when never closed
  std::vector<Offset> waiting_;  // indexes of starts still waiting for their end
  std::size_t hint_ = 0;
};

template <class Offset>
std::vector<Slide> find_slides_as(std::string_view html) {
  std::vector<Slide> slides;
  OpeningScanner openings(html);
  TagEndFinder tag_ends(html);
  static constexpr Marker DIV_OPENING{"<div"};
  static constexpr Marker DIV_CLOSING{"</div>"};
  static constexpr Marker SECTION_OPENING{"<section"};
  static constexpr Marker SECTION_CLOSING{"</section>"};
  TagFamily<Offset> divs(html, TagName::Div, DIV_OPENING, DIV_CLOSING, 'd');
  TagFamily<Offset> sections(html, TagName::Section, SECTION_OPENING, SECTION_CLOSING, 's');

  std::size_t cursor = 0;
  for (Candidate candidate = openings.next(cursor); candidate.start != NPOS;
       candidate = openings.next(cursor)) {
    const std::size_t tag_end = tag_ends.next(candidate.start);
    std::size_t end = NPOS;
    if (tag_end != NPOS) {
      TagFamily<Offset>& family = candidate.tag == TagName::Div ? divs : sections;
      end = family.element_end(tag_end + 1);
    }
    if (end == NPOS) {
      cursor = candidate.start + 1;
      continue;
    }
    slides.push_back(Slide{std::string(html.substr(candidate.start, end - candidate.start)),
                           slides.size(), candidate.start});
    cursor = end;
  }
  return slides;
}

}  // namespace

std::vector<Slide> find_slides(std::string_view html) {
  // Every position and depth is below the text's size, so it fits, and the largest value is free
  // to mean "never closed".
  if (html.size() < std::numeric_limits<std::uint32_t>::max()) {
    return find_slides_as<std::uint32_t>(html);
  }
  return find_slides_as<std::uint64_t>(html);
}

}  // namespace tessavaron::deck
