#include "server/routes/style_sheet_wait.hpp"

#include <array>
#include <optional>
#include <string>

#include "deck/parser_text.hpp"
#include "lib/text.hpp"

namespace tessavaron::server {
namespace {

constexpr std::size_t NPOS = std::string_view::npos;
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Elements whose content is text up to their own end tag: markup in them is no markup.
constexpr std::array<std::string_view, 10> RAW_TEXT = {"script",   "style",    "title", "textarea",
                                                       "noscript", "template", "xmp",   "iframe",
                                                       "noembed",  "noframes"};
// Start tags a head may hold without the body beginning.
constexpr std::array<std::string_view, 6> HEAD_ONLY = {"html", "head",     "meta",
                                                       "base", "basefont", "link"};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  for (const auto candidate : names) {
    if (candidate == name) {
      return true;
    }
  }
  return false;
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

struct StartTag {
  std::string name;     // lower case
  std::size_t end = 0;  // just past its ">"
  bool links_style_sheet = false;
};

bool names_style_sheet(std::string_view rel) {
  const std::string tokens = ascii_lowered(rel);
  std::size_t at = 0;
  while (at < tokens.size()) {
    while (at < tokens.size() && is_space(tokens[at])) {
      ++at;
    }
    std::size_t end = at;
    while (end < tokens.size() && !is_space(tokens[end])) {
      ++end;
    }
    if (std::string_view(tokens).substr(at, end - at) == "stylesheet") {
      return true;
    }
    at = end;
  }
  return false;
}

// The start tag at `at` ("<" and a letter), read as the tokenizer reads it: its name, then its
// attributes, quoted values passed over whole. No end in the text: nullopt.
std::optional<StartTag> read_start_tag(std::string_view text, std::size_t at) {
  StartTag tag;
  std::size_t i = at + 1;
  const std::size_t name_start = i;
  while (i < text.size() && !is_space(text[i]) && text[i] != '/' && text[i] != '>') {
    ++i;
  }
  tag.name = ascii_lowered(text.substr(name_start, i - name_start));
  for (;;) {
    while (i < text.size() && (is_space(text[i]) || text[i] == '/')) {
      ++i;
    }
    if (i >= text.size()) {
      return std::nullopt;
    }
    if (text[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    const std::size_t attribute_start = i;
    ++i;  // a first "=" belongs to the name
    while (i < text.size() && !is_space(text[i]) && text[i] != '/' && text[i] != '>' &&
           text[i] != '=') {
      ++i;
    }
    const std::string attribute = ascii_lowered(text.substr(attribute_start, i - attribute_start));
    while (i < text.size() && is_space(text[i])) {
      ++i;
    }
    if (i >= text.size() || text[i] != '=') {
      continue;
    }
    ++i;
    while (i < text.size() && is_space(text[i])) {
      ++i;
    }
    if (i >= text.size()) {
      return std::nullopt;
    }
    std::string_view value;
    if (text[i] == '"' || text[i] == '\'') {
      const std::size_t close = text.find(text[i], i + 1);
      if (close == NPOS) {
        return std::nullopt;
      }
      value = text.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      const std::size_t value_start = i;
      while (i < text.size() && !is_space(text[i]) && text[i] != '>') {
        ++i;
      }
      value = text.substr(value_start, i - value_start);
    }
    if (tag.name == "link" && attribute == "rel" && names_style_sheet(value)) {
      tag.links_style_sheet = true;
    }
  }
}

// Just past the end tag of the raw-text element `name` whose content begins at `from`; npos when
// it never ends.
std::size_t past_end_tag(std::string_view text, std::string_view name, std::size_t from) {
  const std::string closing = "</" + std::string(name);
  for (std::size_t at = find_ignoring_ascii_case(text, closing, from); at != NPOS;
       at = find_ignoring_ascii_case(text, closing, at + 1)) {
    const std::size_t after = at + closing.size();
    if (after < text.size() &&
        (is_space(text[after]) || text[after] == '/' || text[after] == '>')) {
      const std::size_t close = text.find('>', after);
      return close == NPOS ? NPOS : close + 1;
    }
  }
  return NPOS;
}

bool only_space(std::string_view text) {
  for (const char c : text) {
    if (!is_space(c)) {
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
    const char next = deck[open + 1];
    if (deck.substr(open).starts_with("<!--")) {
      const std::string_view rest = deck.substr(open + 4);
      // "<!-->" and "<!--->" end at once.
      if (rest.starts_with(">") || rest.starts_with("->")) {
        at = open + 4 + (rest.front() == '>' ? 1 : 2);
        continue;
      }
      const std::size_t close = deck.find("-->", open + 4);
      if (close == NPOS) {
        return NPOS;
      }
      at = close + 3;
      continue;
    }
    if (next == '!' || next == '?' || next == '/') {
      // A document type, a processing instruction or an end tag ("</head>"): up to its ">".
      const std::size_t close = deck.find('>', open + 2);
      if (close == NPOS) {
        return NPOS;
      }
      at = close + 1;
      continue;
    }
    if (!is_letter(next)) {
      return NPOS;  // a "<" of text
    }
    const auto tag = read_start_tag(deck, open);
    if (!tag) {
      return NPOS;
    }
    if (tag->name == "body") {
      return style_sheet ? open : NPOS;
    }
    if (one_of(RAW_TEXT, tag->name)) {
      const std::size_t end = past_end_tag(deck, tag->name, tag->end);
      if (end == NPOS) {
        return NPOS;
      }
      if (tag->name == "style" && contains_ci(deck.substr(tag->end, end - tag->end), "@import")) {
        style_sheet = true;
      }
      at = end;
      continue;
    }
    if (!one_of(HEAD_ONLY, tag->name)) {
      return NPOS;  // an element of the body, which has begun without its tag
    }
    style_sheet = style_sheet || tag->links_style_sheet;
    at = tag->end;
  }
}

}  // namespace tessavaron::server
