#pragma once

// The slide pass of the deck parser: finds every top-level slide element in document order, as a
// browser builds the page: its markup read by `html_markup` (no slide in a comment or in the text
// of a script, a style, a template...), each element ending where `OpenElements` ends it.

#include <cstddef>
#include <string_view>
#include <vector>

#include "deck/deck.hpp"
#include "deck/html_markup.hpp"
#include "deck/open_elements.hpp"

namespace tessavaron::deck {

// Fed the markup of the deck in order, by the caller's walk over it.
class SlideFinder {
 public:
  explicit SlideFinder(std::string_view html);

  void start_tag(std::size_t open, const html_markup::StartTag& tag);
  void end_tag(std::size_t open, const html_markup::Markup& markup);
  // Ends what is still open at the end of the text and hands the slides over.
  std::vector<Slide> finish();

 private:
  std::string_view html_;
  std::vector<Slide> slides_;
  OpenElements open_;
};

std::vector<Slide> find_slides(std::string_view html);

}  // namespace tessavaron::deck
