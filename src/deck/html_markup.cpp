#include "deck/html_markup.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "lib/text.hpp"

namespace tessavaron::deck::html_markup {
namespace {

// A template's content is kept out of the document, so it is read as text here too.
constexpr std::array<std::string_view, 10> RAW_TEXT = {"script",   "style",    "title", "textarea",
                                                       "noscript", "template", "xmp",   "iframe",
                                                       "noembed",  "noframes"};

// Whether the blank-separated list `tokens` names `word` (lower case), ASCII case ignored.
bool names(std::string_view tokens, std::string_view word) {
  const std::string lowered = ascii_lowered(tokens);
  const std::string_view list = lowered;
  std::size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && is_space(list[at])) {
      ++at;
    }
    std::size_t end = at;
    while (end < list.size() && !is_space(list[end])) {
      ++end;
    }
    if (list.substr(at, end - at) == word) {
      return true;
    }
    at = end;
  }
  return false;
}

void note_attribute(StartTag& tag, std::string_view attribute, std::string_view value) {
  // A browser keeps the first of an attribute written twice.
  if (attribute == "data-image-slot") {
    if (!tag.image_slot) {
      tag.image_slot = value;
    }
    return;
  }
  if (tag.name != "link") {
    return;
  }
  if (attribute == "rel") {
    tag.links_style_sheet = tag.links_style_sheet || names(value, "stylesheet");
    tag.alternate = tag.alternate || names(value, "alternate");
  } else if (attribute == "href" && !tag.href) {
    tag.href = value;
  } else if (attribute == "media" && !tag.media) {
    tag.media = value;
  } else if (attribute == "disabled") {
    tag.disabled = true;
  }
}

// The tag at `at` ("<" and a letter, or "</" and a letter for an end tag): its name, then its
// attributes. No end in the text: nullopt.
std::optional<StartTag> read_tag(std::string_view text, std::size_t at) {
  StartTag tag;
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == '/') {
    ++i;
  }
  const std::size_t name_start = i;
  while (i < text.size() && !is_space(text[i]) && text[i] != '/' && text[i] != '>') {
    ++i;
  }
  tag.name = ascii_lowered(text.substr(name_start, i - name_start));
  bool slash = false;  // a "/" stands right before the current position, outside any value
  for (;;) {
    while (i < text.size() && (is_space(text[i]) || text[i] == '/')) {
      slash = text[i] == '/';
      ++i;
    }
    if (i >= text.size()) {
      return std::nullopt;
    }
    if (text[i] == '>') {
      tag.end = i + 1;
      tag.self_closing = slash;
      return tag;
    }
    slash = false;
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
      note_attribute(tag, attribute, {});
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
    note_attribute(tag, attribute, value);
  }
}

// Where the end tag of the raw-text element `name` whose content begins at `from` begins, and
// just past it; NPOS for both when it never ends.
std::pair<std::size_t, std::size_t> find_end_tag(std::string_view text, std::string_view name,
                                                 std::size_t from) {
  const std::string closing = "</" + std::string(name);
  for (std::size_t at = find_ignoring_ascii_case(text, closing, from); at != NPOS;
       at = find_ignoring_ascii_case(text, closing, at + 1)) {
    const std::size_t after = at + closing.size();
    if (after < text.size() &&
        (is_space(text[after]) || text[after] == '/' || text[after] == '>')) {
      const std::size_t close = text.find('>', after);
      return {at, close == NPOS ? NPOS : close + 1};
    }
  }
  return {NPOS, NPOS};
}

// Just past the comment whose "<!--" stands at `open`: "-->" or "--!>" ends it, and "<!-->" and
// "<!--->" end at once; NPOS when it runs to the end of the text.
std::size_t comment_end(std::string_view text, std::size_t open) {
  const std::string_view rest = text.substr(open + 4);
  if (rest.starts_with(">")) {
    return open + 5;
  }
  if (rest.starts_with("->")) {
    return open + 6;
  }
  for (std::size_t at = text.find("--", open + 4); at != NPOS; at = text.find("--", at + 1)) {
    if (at + 2 < text.size() && text[at + 2] == '>') {
      return at + 3;
    }
    if (at + 3 < text.size() && text[at + 2] == '!' && text[at + 3] == '>') {
      return at + 4;
    }
  }
  return NPOS;
}

}  // namespace

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_raw_text(std::string_view name) {
  return std::ranges::find(RAW_TEXT, name) != RAW_TEXT.end();
}

Markup read_markup(std::string_view text, std::size_t open) {
  Markup markup;
  if (open + 1 >= text.size()) {
    markup.end = open + 1;
    return markup;
  }
  if (text.substr(open).starts_with("<!--")) {
    markup.kind = MarkupKind::Comment;
    markup.end = comment_end(text, open);
    return markup;
  }
  const char next = text[open + 1];
  if (next == '/' && open + 2 < text.size() && is_letter(text[open + 2])) {
    markup.kind = MarkupKind::EndTag;
    auto tag = read_tag(text, open);
    if (tag) {
      markup.end = tag->end;
      markup.end_tag_name = std::move(tag->name);
    }
    return markup;
  }
  if (next == '!' || next == '?' || next == '/') {
    // A document type, a processing instruction, "</>" or an end tag that begins with no letter.
    markup.kind = MarkupKind::Declaration;
    const std::size_t close = text.find('>', open + 2);
    markup.end = close == NPOS ? NPOS : close + 1;
    return markup;
  }
  if (!is_letter(next)) {
    markup.end = open + 1;
    return markup;
  }
  markup.kind = MarkupKind::StartTag;
  markup.tag = read_tag(text, open);
  if (!markup.tag) {
    return markup;
  }
  if (markup.tag->name == "plaintext") {
    // Everything after it is text.
    markup.content_end = text.size();
    return markup;
  }
  if (is_raw_text(markup.tag->name)) {
    const auto [content_end, end] = find_end_tag(text, markup.tag->name, markup.tag->end);
    markup.content_end = content_end == NPOS ? text.size() : content_end;
    markup.end = end;
    return markup;
  }
  markup.end = markup.tag->end;
  return markup;
}

}  // namespace tessavaron::deck::html_markup
