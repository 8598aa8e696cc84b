#pragma once

// A reader of HTML markup as a browser's tokenizer sees it, for the few questions the program asks
// of a deck's markup as a page: which start tag stands at a "<", where a comment, a declaration
// or a raw-text element (a script, a style...) ends. Quoted attribute values are passed over
// whole, so markup inside them is no markup.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessavaron::deck::html_markup {

inline constexpr std::size_t NPOS = std::string_view::npos;

bool is_space(char c);
bool is_letter(char c);

struct StartTag {
  std::string name;     // lower case
  std::size_t end = 0;  // just past its ">"
  // A "link" whose "rel" names "stylesheet" (an alternate one too), and its attributes as written.
  bool links_style_sheet = false;
  bool alternate = false;  // "rel" names "alternate" too
  bool disabled = false;
  std::optional<std::string_view> href;
  std::optional<std::string_view> media;
};

enum class MarkupKind { Text, Comment, Declaration, StartTag };

// What stands at `open` (a "<"): text (a "<" that begins no markup), a comment, a declaration (a
// document type, a processing instruction or an end tag), or a start tag. `end` is just past it
// (for a raw-text element, past its end tag, its content lying from `tag->end`); NPOS when it
// never ends. A start tag without an end in the text has no `tag`.
struct Markup {
  MarkupKind kind = MarkupKind::Text;
  std::size_t end = NPOS;
  std::optional<StartTag> tag;
};

Markup read_markup(std::string_view text, std::size_t open);

// Elements whose content is text up to their own end tag.
bool is_raw_text(std::string_view name);

}  // namespace tessavaron::deck::html_markup
