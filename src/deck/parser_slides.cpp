/*
 * SlideFinder marks each slide opening with SLIDE, and only while no slide is open, then hands
 * every tag to OpenElements. When OpenElements ends a marked element, its callback cuts the
 * slide's text from the deck. Marked slides never overlap, so they end, and are numbered, in
 * document order. Tags must come in document order, then `finish` once.
 */
#include "deck/parser_slides.hpp"

#include <string>

#include "deck/parser_text.hpp"

namespace tessavaron::deck {
namespace {

using parser_text::Marker;

// Whether a slide opening starts at `at`: `<div class="slide`, `<div class='slide` (or the same
// with section) followed by its own quote, a blank or ">".
bool opening_at(std::string_view html, std::size_t at, bool div) {
  static constexpr Marker DIV_HEAD{"<div class="};
  static constexpr Marker SECTION_HEAD{"<section class="};
  static constexpr Marker WORD{"slide"};
  const Marker& head = div ? DIV_HEAD : SECTION_HEAD;
  const std::size_t quote_at = at + head.size();
  // The byte at quote_at + 6 (after quote and "slide") must exist: `<div class="slide` at the very
  // end is no opening.
  if (quote_at + 6 >= html.size() || !head.at(html, at)) {
    return false;
  }
  const char quote = html[quote_at];
  if ((quote != '"' && quote != '\'') || !WORD.at(html, quote_at + 1)) {
    return false;
  }
  const char next = html[quote_at + 6];
  return next == quote || next == ' ' || next == '>';
}

// A mark of 0 means "not a slide", so `marked_open` is true exactly while a slide is open.
constexpr std::uint32_t SLIDE = 1;

}  // namespace

SlideFinder::SlideFinder(std::string_view html)
    : html_(html), open_([this](std::size_t start, std::uint32_t mark, std::size_t end) {
        if (mark == SLIDE) {
          // The size before the push is the new slide's index, 0 for the first.
          slides_.push_back(
              Slide{std::string(html_.substr(start, end - start)), slides_.size(), start});
        }
      }) {}

void SlideFinder::start_tag(std::size_t open, const html_markup::StartTag& tag) {
  // A slide inside a slide is part of it.
  const bool div = tag.name == "div";
  const bool slide =
      (div || tag.name == "section") && !open_.marked_open() && opening_at(html_, open, div);
  open_.start_tag(tag.name, open, tag.self_closing, slide ? SLIDE : 0);
}

void SlideFinder::end_tag(std::size_t open, const html_markup::Markup& markup) {
  open_.end_tag(markup.end_tag_name, open, markup.end);
}

std::vector<Slide> SlideFinder::finish() {
  // A slide never closed runs to the end of the text.
  open_.finish(html_.size());
  return std::move(slides_);
}

std::vector<Slide> find_slides(std::string_view html) {
  SlideFinder finder(html);
  html_markup::for_each_markup(html, [&](std::size_t open, const html_markup::Markup& markup) {
    if (markup.kind == html_markup::MarkupKind::StartTag && markup.tag) {
      finder.start_tag(open, *markup.tag);
    } else if (markup.kind == html_markup::MarkupKind::EndTag && markup.end != html_markup::NPOS) {
      finder.end_tag(open, markup);
    }
    return true;
  });
  return finder.finish();
}

}  // namespace tessavaron::deck
