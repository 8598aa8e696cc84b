#include "server/parser_slides.hpp"

#include <cstdint>
#include <utility>

#include "server/parser_text.hpp"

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
// So the first unclosed element of each tag name has its path recorded once, with the end a walk
// starting at each of its positions would reach (matched like brackets, in one pass); later
// slides of that tag name look their answer up instead of walking again. Successful walks need no
// record: the cursor jumps past them, so their regions never overlap.

namespace tessavaron::server {
namespace {

using parser_text::find_byte;
using parser_text::matches_at;
using parser_text::npos;

enum class TagName : std::uint8_t { Div, Section };

struct Opening {
  std::string_view text;  // lower case
  char quote;
  TagName tag;
};

constexpr Opening kOpenings[] = {
    {R"(<div class="slide)", '"', TagName::Div},
    {R"(<div class='slide)", '\'', TagName::Div},
    {R"(<section class="slide)", '"', TagName::Section},
    {R"(<section class='slide)", '\'', TagName::Section},
};

struct Candidate {
  std::size_t start = npos;
  TagName tag = TagName::Div;
};

// The earliest slide opening at or after the cursor. The cursor only moves forward, so an answer
// that still lies at or after it stays the earliest and is not searched for again.
class OpeningScanner {
 public:
  explicit OpeningScanner(std::string_view html) : html_(html) {}

  Candidate next(std::size_t cursor) {
    if (cursor >= searched_from_ && (found_.start == npos || cursor <= found_.start)) {
      return found_;
    }
    searched_from_ = cursor;
    found_ = scan(cursor);
    return found_;
  }

 private:
  Candidate scan(std::size_t from) const {
    for (std::size_t at = find_byte(html_, '<', from); at != npos;
         at = find_byte(html_, '<', at + 1)) {
      for (const Opening& opening : kOpenings) {
        const std::size_t after = at + opening.text.size();
        if (after >= html_.size() || !matches_at(html_, at, opening.text)) continue;
        const char next = html_[after];
        if (next == opening.quote || next == ' ' || next == '>') return {at, opening.tag};
      }
    }
    return {};
  }

  std::string_view html_;
  std::size_t searched_from_ = npos;
  Candidate found_;
};

// The first ">" at or after a slide's start. Starts only grow, and every start up to the last
// answer shares that answer.
class TagEndFinder {
 public:
  explicit TagEndFinder(std::string_view html) : html_(html) {}

  std::size_t next(std::size_t from) {
    if (from >= searched_from_ && (found_ == npos || from <= found_)) return found_;
    searched_from_ = from;
    found_ = find_byte(html_, '>', from);
    return found_;
  }

 private:
  std::string_view html_;
  std::size_t searched_from_ = npos;
  std::size_t found_ = npos;
};

// Body walks for one tag name ("<div" against "</div>", or "<section" against "</section>").
class TagFamily {
 public:
  TagFamily(std::string_view html, std::string_view opening, std::string_view closing)
      : html_(html), opening_(opening), closing_(closing) {
    // Searching backwards finds the last closing quickly: it usually lies near the end.
    for (std::size_t at = html_.rfind('<'); at != npos;
         at = at == 0 ? npos : html_.rfind('<', at - 1)) {
      if (matches_at(html_, at, closing_)) {
        last_closing_ = at;
        break;
      }
    }
  }

  // The end (one past the closing text) of the element whose opening tag ends right before
  // `body`, or npos when it is never closed.
  std::size_t element_end(std::size_t body) {
    if (recorded_) {
      while (path_hint_ < path_.size() && path_[path_hint_] < body) ++path_hint_;
      if (path_hint_ < path_.size() && path_[path_hint_] == body) return path_ends_[path_hint_];
      // Not on the recorded path: only past the point where it died, where a walk fails at once.
      return walk(body);
    }
    const std::size_t end = walk(body);
    if (end == npos) record_path(body);
    return end;
  }

 private:
  struct Step {
    enum Kind : std::uint8_t { Dead, Nested, Closed } kind;
    std::size_t next;
  };

  // One step of a body walk from `position`: into a nested opening (past its ">"), past a closing,
  // or nowhere because the element cannot be closed from here.
  Step step_from(std::size_t position) const {
    if (position >= html_.size() || last_closing_ == npos || last_closing_ < position) {
      return {Step::Dead, npos};
    }
    // A closing text lies ahead, so this loop ends on it at the latest.
    for (std::size_t at = find_byte(html_, '<', position);; at = find_byte(html_, '<', at + 1)) {
      if (matches_at(html_, at, closing_)) return {Step::Closed, at + closing_.size()};
      if (matches_at(html_, at, opening_)) {
        const std::size_t tag_end = find_byte(html_, '>', at);
        if (tag_end == npos) return {Step::Dead, npos};
        return {Step::Nested, tag_end + 1};
      }
    }
  }

  std::size_t walk(std::size_t body) const {
    std::size_t depth = 0;
    for (Step step = step_from(body); step.kind != Step::Dead; step = step_from(step.next)) {
      if (step.kind == Step::Nested) {
        ++depth;
      } else if (depth == 0) {
        return step.next;
      } else {
        --depth;
      }
    }
    return npos;
  }

  // Records the path from `body` to where it dies, and for each position on it the end that a
  // walk starting there with depth 0 reaches: the first closing step that brings the nesting
  // level below the level at that position.
  void record_path(std::size_t body) {
    recorded_ = true;
    std::vector<bool> closes;
    path_.push_back(body);
    for (Step step = step_from(body); step.kind != Step::Dead; step = step_from(step.next)) {
      closes.push_back(step.kind == Step::Closed);
      path_.push_back(step.next);
    }
    path_ends_.assign(path_.size(), npos);
    // Positions still waiting for their closing, with their level; levels never decrease towards
    // the top, and a closing at level L settles exactly the waiting ones at level L.
    std::vector<std::pair<std::size_t, std::int64_t>> waiting;
    std::int64_t level = 0;
    for (std::size_t k = 0; k < closes.size(); ++k) {
      waiting.emplace_back(k, level);
      if (!closes[k]) {
        ++level;
        continue;
      }
      while (!waiting.empty() && waiting.back().second == level) {
        path_ends_[waiting.back().first] = path_[k + 1];
        waiting.pop_back();
      }
      --level;
    }
  }

  std::string_view html_;
  std::string_view opening_;
  std::string_view closing_;
  std::size_t last_closing_ = npos;
  bool recorded_ = false;
  std::vector<std::size_t> path_;       // strictly increasing positions
  std::vector<std::size_t> path_ends_;  // npos where a walk from there is never closed
  std::size_t path_hint_ = 0;
};

}  // namespace

std::vector<Slide> find_slides(std::string_view html) {
  std::vector<Slide> slides;
  OpeningScanner openings(html);
  TagEndFinder tag_ends(html);
  TagFamily divs(html, "<div", "</div>");
  TagFamily sections(html, "<section", "</section>");

  std::size_t cursor = 0;
  for (Candidate candidate = openings.next(cursor); candidate.start != npos;
       candidate = openings.next(cursor)) {
    const std::size_t tag_end = tag_ends.next(candidate.start);
    std::size_t end = npos;
    if (tag_end != npos) {
      TagFamily& family = candidate.tag == TagName::Div ? divs : sections;
      end = family.element_end(tag_end + 1);
    }
    if (end == npos) {
      cursor = candidate.start + 1;
      continue;
    }
    slides.push_back(
        Slide{std::string(html.substr(candidate.start, end - candidate.start)), slides.size()});
    cursor = end;
  }
  return slides;
}

}  // namespace tessavaron::server
