#include "deck/parser.hpp"

#include "deck/html_markup.hpp"
#include "deck/parser_slides.hpp"
#include "deck/parser_text.hpp"

namespace tessavaron::deck {
namespace {

using parser_text::find_byte;
using parser_text::find_tag;
using parser_text::Marker;
using parser_text::NPOS;
using parser_text::TagFilter;

// Stops after the product word, so a content value such as "tessavaron 2.1" counts too.
constexpr Marker GENERATOR_MARKER{R"(<meta name="generator" content="tessavaron)"};
constexpr Marker DIV_CLASS{"<div class="};
constexpr Marker SECTION_CLASS{"<section class="};
constexpr Marker SLIDE_WORD{"slide"};

// `<div class="slide"`, `<div class='slide'`, `<div class="slide ` or `<div class='slide ` (and
// the same for section) at `at`: the class value is exactly the word or begins with it and a
// blank.
bool is_detected_slide(std::string_view html, std::size_t at, const Marker& tag_and_class) {
  if (!tag_and_class.at(html, at)) {
    return false;
  }
  const std::size_t quote_at = at + tag_and_class.size();
  if (quote_at >= html.size()) {
    return false;
  }
  const char quote = html[quote_at];
  if (quote != '"' && quote != '\'') {
    return false;
  }
  if (!SLIDE_WORD.at(html, quote_at + 1)) {
    return false;
  }
  const std::size_t after = quote_at + 1 + 5;
  return after < html.size() && (html[after] == quote || html[after] == ' ');
}

// The Unicode white-space characters, as UTF-8, that may begin `line`: the length of the one
// there, or 0.
std::size_t white_space_length(std::string_view line) {
  const auto byte = [&](std::size_t i) {
    return i < line.size() ? static_cast<unsigned char>(line[i]) : 0U;
  };
  const unsigned char first = byte(0);
  if (first == ' ' || (first >= '\t' && first <= '\r')) {
    return 1;
  }
  if (first == 0xC2) {
    return byte(1) == 0x85 || byte(1) == 0xA0 ? 2 : 0;  // U+0085, U+00A0
  }
  if (first == 0xE1) {
    return byte(1) == 0x9A && byte(2) == 0x80 ? 3 : 0;  // U+1680
  }
  if (first == 0xE2 && byte(1) == 0x80) {
    const unsigned char third = byte(2);
    // U+2000..U+200A, U+2028, U+2029, U+202F
    return (third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 || third == 0xAF ? 3
                                                                                               : 0;
  }
  if (first == 0xE2) {
    return byte(1) == 0x81 && byte(2) == 0x9F ? 3 : 0;  // U+205F
  }
  if (first == 0xE3) {
    return byte(1) == 0x80 && byte(2) == 0x80 ? 3 : 0;  // U+3000
  }
  return 0;
}

bool is_font_link_line(std::string_view line) {
  // Trailing white space cannot hold any part of "<link" or "font", so trimming the front is
  // enough to decide.
  for (std::size_t skip = white_space_length(line); skip != 0; skip = white_space_length(line)) {
    line.remove_prefix(skip);
  }
  return line.starts_with("<link") && line.find("font") != NPOS;
}

// Case-sensitive and line by line: the one rule of the parser that works on the text as written.
std::string collect_font_links(std::string_view html) {
  std::string links;
  std::size_t line_start = 0;
  while (line_start < html.size()) {
    std::size_t line_feed = find_byte(html, '\n', line_start);
    std::size_t next = line_feed == NPOS ? html.size() : line_feed + 1;
    std::size_t line_end = line_feed == NPOS ? html.size() : line_feed;
    if (line_feed != NPOS && line_end > line_start && html[line_end - 1] == '\r') {
      --line_end;
    }
    const std::string_view line = html.substr(line_start, line_end - line_start);
    if (is_font_link_line(line)) {
      links.append(line);
      links.push_back('\n');
    }
    line_start = next;
  }
  return links;
}

// The line of `html` around `at`, without its line end.
std::string_view line_around(std::string_view html, std::size_t at) {
  const std::size_t feed_before = html.rfind('\n', at);
  const std::size_t start = feed_before == NPOS ? 0 : feed_before + 1;
  std::size_t end = find_byte(html, '\n', at);
  end = end == NPOS ? html.size() : end;
  if (end > start && html[end - 1] == '\r') {
    --end;
  }
  return html.substr(start, end - start);
}

// An attribute value as written, put between double quotes.
void append_attribute(std::string& tag, std::string_view name, std::string_view value) {
  tag += ' ';
  tag += name;
  tag += "=\"";
  for (const char c : value) {
    if (c == '"') {
      tag += "&quot;";
    } else {
      tag += c;
    }
  }
  tag += '"';
}

// The style sheets the deck links as a browser reads its markup (none in comments, scripts or
// other raw text; none disabled or alternate), for the single-slide page, which carries them
// without the deck's scripts: each tag is written anew with only its address and its media.
std::string collect_style_sheet_links(std::string_view html) {
  namespace markup = html_markup;
  std::string links;
  std::size_t at = 0;
  for (std::size_t open = find_byte(html, '<', at); open != NPOS; open = find_byte(html, '<', at)) {
    const markup::Markup read = markup::read_markup(html, open);
    if (read.end == NPOS) {
      break;
    }
    at = read.end;
    const auto& tag = read.tag;
    if (!tag || tag->name != "link" || !tag->links_style_sheet || tag->alternate || tag->disabled ||
        !tag->href || tag->href->empty()) {
      continue;
    }
    // A font link line is on the slide page as it stands.
    if (is_font_link_line(line_around(html, open))) {
      continue;
    }
    std::string link = "<link rel=\"stylesheet\"";
    append_attribute(link, "href", *tag->href);
    if (tag->media) {
      append_attribute(link, "media", *tag->media);
    }
    link += ">\n";
    links += link;
  }
  return links;
}

std::string collect_styles(std::string_view html) {
  std::string styles;
  std::size_t cursor = 0;
  for (;;) {
    const std::size_t open = find_ignoring_ascii_case(html, "<style", cursor);
    if (open == NPOS) {
      break;
    }
    const std::size_t tag_end = find_byte(html, '>', open);
    if (tag_end == NPOS) {
      break;
    }
    const std::size_t contents = tag_end + 1;
    const std::size_t close = find_ignoring_ascii_case(html, "</style>", contents);
    if (close == NPOS) {
      break;
    }
    styles.append(html.substr(contents, close - contents));
    styles.push_back('\n');
    cursor = close + 8;
  }
  return styles;
}

}  // namespace

DeckFormat detect_format(std::string_view html) {
  // One scan answers all three tests: the marker or a div slide anywhere decides at once, a
  // section slide only once the whole text has shown neither.
  bool has_section_slide = false;
  const TagFilter filter{{'m', 'd', 's'}, 0};
  for (std::size_t at = find_tag(html, 0, filter); at != NPOS;
       at = find_tag(html, at + 1, filter)) {
    if (GENERATOR_MARKER.at(html, at) || is_detected_slide(html, at, DIV_CLASS)) {
      return DeckFormat::Native;
    }
    if (!has_section_slide && is_detected_slide(html, at, SECTION_CLASS)) {
      has_section_slide = true;
    }
  }
  return has_section_slide ? DeckFormat::FrontendSlides : DeckFormat::Unknown;
}

ParsedPresentation parse_presentation(std::string_view html, DeckFormat format) {
  ParsedPresentation parsed;
  parsed.font_links = collect_font_links(html);
  parsed.styles = collect_styles(html);
  parsed.style_sheet_links = collect_style_sheet_links(html);
  parsed.slide_list = find_slides(html);
  parsed.format = format;
  return parsed;
}

}  // namespace tessavaron::deck
