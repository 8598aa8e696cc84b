#pragma once

// The one reader of a deck's markup, as a browser's tokenizer sees it: which start or end tag
// stands at a "<", where a comment, a declaration or a raw-text element (a script, a style...)
// ends. Quoted attribute values are passed over whole, so markup inside them is no markup, and
// the text of a comment or a raw-text element holds no tags. Every pass over a deck's text reads
// it through `for_each_markup`, once from the start, so each pass is linear in the text's size.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessavaron::deck::html_markup {

inline constexpr std::size_t NPOS = std::string_view::npos;

bool is_space(char c);
bool is_letter(char c);

struct StartTag {
  std::string name;           // lower case
  std::size_t end = 0;        // just past its ">"
  bool self_closing = false;  // written with "/>"
  // A "link" whose "rel" names "stylesheet" (an alternate one too), and its attributes as written.
  bool links_style_sheet = false;
  bool alternate = false;  // "rel" names "alternate" too
  bool disabled = false;
  std::optional<std::string_view> href;
  std::optional<std::string_view> media;
  // Any element's first "data-image-slot" value, as written.
  std::optional<std::string_view> image_slot;
};

enum class MarkupKind { Text, Comment, Declaration, StartTag, EndTag };

// What stands at `open` (a "<"): text (a "<" that begins no markup), a comment, a declaration (a
// document type or a processing instruction), an end tag or a start tag. `end` is just past it
// (for a raw-text element, past its end tag, its content lying from `tag->end` to
// `content_end`); NPOS when it never ends. A start tag without an end in the text has no `tag`.
struct Markup {
  MarkupKind kind = MarkupKind::Text;
  std::size_t end = NPOS;
  std::optional<StartTag> tag;
  std::size_t content_end = NPOS;  // a raw-text element's: where its end tag begins
  std::string end_tag_name;        // an end tag's, lower case
};

Markup read_markup(std::string_view text, std::size_t open);

// Calls `visit(open, markup)` for each piece of markup of `text` in order, from the start, and
// stops after one that never ends (the rest of the text belongs to it) or when `visit` answers
// false.
template <class Visit>
void for_each_markup(std::string_view text, Visit&& visit) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('<', at);
    if (open == NPOS) {
      return;
    }
    const Markup markup = read_markup(text, open);
    if (markup.kind != MarkupKind::Text && !visit(open, markup)) {
      return;
    }
    if (markup.end == NPOS) {
      return;
    }
    at = markup.end;
  }
}

// Elements whose content is text up to their own end tag.
bool is_raw_text(std::string_view name);

}  // namespace tessavaron::deck::html_markup
