/*
 * Finds, in a deck's style text, the classes that make a `.slide` display, and adds them to a
 * slide's opening tag. shown_slide_classes strips comments and walks each innermost `{…}` block.
 * When a block gives display a value other than none, add_joined_classes splits its selector list
 * at top-level commas and cuts out each selector's last compound. add_compound_classes then
 * collects the classes that sit beside `.slide` there. with_classes merges such a list into the
 * quoted value after the first "=" of a slide's opening tag.
 */
#include "server/routes/shown_slide.hpp"

#include <algorithm>

#include "lib/text.hpp"

namespace tessavaron::server {
namespace {

// Bytes that can continue a CSS name: ASCII letters, digits, "-", "_" and every byte of a
// non-ASCII UTF-8 sequence, so a name such as "slidé" stays one word.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string without_comments(std::string_view css) {
  std::string text;
  text.reserve(css.size());
  std::size_t at = 0;
  while (at < css.size()) {
    const std::size_t open = css.find("/*", at);
    if (open == std::string_view::npos) {
      text += css.substr(at);
      break;
    }
    text += css.substr(at, open - at);
    const std::size_t close = css.find("*/", open + 2);
    if (close == std::string_view::npos) {
      break;
    }
    text += ' ';
    at = close + 2;
  }
  return text;
}

// Whether the declarations give `display` a value other than none.
bool shows(std::string_view declarations) {
  for (std::size_t at = declarations.find("display"); at != std::string_view::npos;
       at = declarations.find("display", at + 1)) {
    // A match inside a longer name, such as "xdisplay", is not the property; one followed by more
    // name characters, such as "display-mode", fails the colon test below.
    if (at > 0 && (is_name_char(declarations[at - 1]))) {
      continue;
    }
    std::size_t value = at + 7;
    while (value < declarations.size() && is_blank(declarations[value])) {
      ++value;
    }
    if (value >= declarations.size() || declarations[value] != ':') {
      continue;
    }
    ++value;
    while (value < declarations.size() && is_blank(declarations[value])) {
      ++value;
    }
    const std::string_view rest = declarations.substr(value);
    // A value counts as none only when it starts with "none" in any letter case and the word ends
    // there, so "NONE;" and "none !important" hide while "nonefoo" shows; an empty value shows
    // nothing either.
    const bool none = rest.size() >= 4 && ascii_equals_ignoring_case(rest.substr(0, 4), "none") &&
                      (rest.size() == 4 || !is_name_char(rest[4]));
    // The first display that is not none decides, even when a later declaration sets none:
    // "display:flex;display:none" counts as shown.
    if (!none && !rest.empty()) {
      return true;
    }
  }
  return false;
}

// Collects the classes of one compound selector that carries `.slide`; classes inside parentheses,
// as in `.slide:not(.hidden)`, neither count as `.slide` nor get collected. For
// `.slide.current.big` it adds "current" and then "big", each only if `found` lacks it, so
// "active" and repeated names keep their first place.
void add_compound_classes(std::string_view compound, std::vector<std::string>& found) {
  std::vector<std::string> classes;
  bool has_slide = false;
  int depth = 0;
  for (std::size_t i = 0; i < compound.size(); ++i) {
    if (compound[i] == '(') {
      ++depth;
    } else if (compound[i] == ')') {
      --depth;
    } else if (compound[i] == '.' && depth == 0) {
      std::size_t name_end = i + 1;
      while (name_end < compound.size() && is_name_char(compound[name_end])) {
        ++name_end;
      }
      std::string name(compound.substr(i + 1, name_end - i - 1));
      if (name == "slide") {
        has_slide = true;
      } else if (!name.empty()) {
        classes.push_back(std::move(name));
      }
      i = name_end - 1;
    }
  }
  if (!has_slide) {
    return;
  }
  for (std::string& name : classes) {
    if (std::find(found.begin(), found.end(), name) == found.end()) {
      found.push_back(std::move(name));
    }
  }
}

// The classes joined to `.slide` in the subject (the last compound) of each selector of the
// list, "slide" itself left out: `.slide.current > p` displays a paragraph, not the slide.
void add_joined_classes(std::string_view selectors, std::vector<std::string>& found) {
  std::size_t part_start = 0;
  int depth = 0;
  // A virtual comma after the end closes the last selector; commas inside parentheses, as in
  // `:is(.a, .b)`, do not split.
  for (std::size_t at = 0; at <= selectors.size(); ++at) {
    const char c = at < selectors.size() ? selectors[at] : ',';
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (depth <= 0 && c == ',') {
      std::string_view part = selectors.substr(part_start, at - part_start);
      while (!part.empty() && is_blank(part.back())) {
        part.remove_suffix(1);
      }
      // Walks back from the end to the last blank or combinator outside parentheses: in `.deck >
      // .slide.current` the subject is `.slide.current`, so "current" is found but nothing of
      // `.deck`.
      std::size_t subject = part.size();
      int inner = 0;
      while (subject > 0) {
        const char before = part[subject - 1];
        if (before == ')') {
          ++inner;
        } else if (before == '(') {
          --inner;
        } else if (inner == 0 &&
                   (is_blank(before) || before == '>' || before == '+' || before == '~')) {
          break;
        }
        --subject;
      }
      add_compound_classes(part.substr(subject), found);
      part_start = at + 1;
      depth = 0;
    }
  }
}

}  // namespace

std::vector<std::string> shown_slide_classes(std::string_view styles) {
  std::vector<std::string> found{"active"};
  const std::string css = without_comments(styles);
  std::size_t rule_start = 0;
  for (std::size_t open = css.find('{'); open != std::string::npos;
       open = css.find('{', open + 1)) {
    const std::size_t close = css.find('}', open + 1);
    const std::size_t next_open = css.find('{', open + 1);
    const std::string_view selectors(css.data() + rule_start, open - rule_start);
    // Moved on before the nesting check, so the first rule inside an at-rule takes its selectors
    // from just after the at-rule's "{".
    rule_start = open + 1;
    // An at-rule's block (`@media … {`) holds rules of its own, read as the loop goes on.
    if (close == std::string::npos || (next_open != std::string::npos && next_open < close)) {
      continue;
    }
    if (shows(std::string_view(css.data() + open + 1, close - open - 1))) {
      add_joined_classes(selectors, found);
    }
    rule_start = close + 1;
    open = close;
  }
  return found;
}

// Takes the text between the first "=" and its matching quote, both before the first ">", as the
// class value; e.g. `<section class="slide">` with "active" and "current" becomes `<section
// class="slide active current">`.
std::string with_classes(std::string_view slide_html, const std::vector<std::string>& classes) {
  const std::size_t equals = slide_html.find('=');
  const std::size_t tag_end = slide_html.find('>');
  if (equals == std::string_view::npos || equals + 1 >= slide_html.size() || equals > tag_end) {
    return std::string(slide_html);
  }
  const char quote = slide_html[equals + 1];
  if (quote != '"' && quote != '\'') {
    return std::string(slide_html);
  }
  const std::size_t closing = slide_html.find(quote, equals + 2);
  if (closing == std::string_view::npos || closing > tag_end) {
    return std::string(slide_html);
  }
  const std::string_view value = slide_html.substr(equals + 2, closing - equals - 2);
  std::string added;
  for (const std::string& name : classes) {
    bool present = false;
    std::size_t at = 0;
    // Splits the value at blanks and compares whole names, so "active" is still added when the
    // value holds only "inactive".
    while (at < value.size() && !present) {
      while (at < value.size() && is_blank(value[at])) {
        ++at;
      }
      std::size_t end = at;
      while (end < value.size() && !is_blank(value[end])) {
        ++end;
      }
      present = value.substr(at, end - at) == name;
      at = end;
    }
    if (!present) {
      added += ' ';
      added += name;
    }
  }
  std::string html;
  html.reserve(slide_html.size() + added.size());
  html += slide_html.substr(0, closing);
  html += added;
  html += slide_html.substr(closing);
  return html;
}

}  // namespace tessavaron::server
