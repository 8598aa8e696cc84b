#include "server/routes/style_sheet_wait.hpp"

#include <algorithm>
#include <array>

#include "deck/html_markup.hpp"
#include "deck/parser_text.hpp"

namespace tessavaron::server {
namespace {

using deck::html_markup::MarkupKind;
using deck::html_markup::NPOS;

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Start tags a head may hold without the body beginning.
constexpr std::array<std::string_view, 6> HEAD_ONLY = {"html", "head",     "meta",
                                                       "base", "basefont", "link"};

bool is_head_only(std::string_view name) {
  return std::ranges::find(HEAD_ONLY, name) != HEAD_ONLY.end();
}

// Whether `needle` (lower case) stands anywhere in `text`, ASCII case ignored.
bool contains_ci(std::string_view text, std::string_view needle) {
  for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
    if (deck::parser_text::matches_at(text, at, needle)) {
      return true;
    }
  }
  return false;
}

bool only_space(std::string_view text) {
  for (const char c : text) {
    if (!deck::html_markup::is_space(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::size_t style_sheet_wait_point(std::string_view deck) {
  bool style_sheet = false;
  std::size_t at = deck.starts_with(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK.size() : 0;
  for (;;) {
    const std::size_t open = deck.find('<', at);
    // Text before the body's start tag begins the body: whatever follows is in it already.
    if (open == NPOS || !only_space(deck.substr(at, open - at)) || open + 1 >= deck.size()) {
      return NPOS;
    }
    const auto markup = deck::html_markup::read_markup(deck, open);
    if (markup.kind == MarkupKind::Text) {
      return NPOS;  // a "<" of text
    }
    if (markup.kind != MarkupKind::StartTag) {
      // A comment, a document type, a processing instruction or an end tag ("</head>").
      if (markup.end == NPOS) {
        return NPOS;
      }
      at = markup.end;
      continue;
    }
    const auto& tag = markup.tag;
    if (!tag) {
      return NPOS;
    }
    if (tag->name == "body") {
      return style_sheet ? open : NPOS;
    }
    if (deck::html_markup::is_raw_text(tag->name)) {
      if (markup.end == NPOS) {
        return NPOS;
      }
      if (tag->name == "style" &&
          contains_ci(deck.substr(tag->end, markup.end - tag->end), "@import")) {
        style_sheet = true;
      }
      at = markup.end;
      continue;
    }
    if (!is_head_only(tag->name)) {
      return NPOS;  // an element of the body, which has begun without its tag
    }
    style_sheet = style_sheet || tag->links_style_sheet;
    at = tag->end;
  }
}

}  // namespace tessavaron::server
