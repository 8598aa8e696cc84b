#include "deck/parser.hpp"

#include "deck/html_markup.hpp"
#include "deck/parser_slides.hpp"
#include "deck/parser_text.hpp"

namespace tessavaron::deck {
namespace {

using parser_text::find_byte;
using parser_text::Marker;
using parser_text::NPOS;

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

// The line of `html` that begins at `start`, without its line end: a CR right before the LF
// belongs to the line end, a CR at the very end of the text does not.
std::string_view line_from(std::string_view html, std::size_t start) {
  const std::size_t line_feed = find_byte(html, '\n', start);
  std::size_t end = line_feed == NPOS ? html.size() : line_feed;
  if (line_feed != NPOS && end > start && html[end - 1] == '\r') {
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

// The font links, the style elements' contents and the linked style sheets, as the walk over the
// deck's markup meets them. A font link line is a line whose first text after its white space
// is a link tag written "<link" and which names "font" anywhere: it goes to the slide page as it
// stands (case-sensitive, the one rule of the parser that works on the text as written). Lines are
// looked at only where a link tag stands, each line once, so a deck of many links on one line
// costs no more than the line's length.
class HeadCollector {
 public:
  explicit HeadCollector(std::string_view html) : html_(html) {}

  void start_tag(std::size_t open, const html_markup::Markup& markup) {
    const html_markup::StartTag& tag = *markup.tag;
    if (tag.name == "style") {
      styles_.append(html_.substr(tag.end, markup.content_end - tag.end));
      styles_.push_back('\n');
      return;
    }
    if (tag.name != "link") {
      return;
    }
    if (on_font_link_line(open)) {
      return;  // the line carries its own link
    }
    if (!tag.links_style_sheet || tag.alternate || tag.disabled || !tag.href || tag.href->empty()) {
      return;
    }
    std::string link = "<link rel=\"stylesheet\"";
    append_attribute(link, "href", *tag.href);
    if (tag.media) {
      append_attribute(link, "media", *tag.media);
    }
    link += ">\n";
    style_sheet_links_ += link;
  }

  void fill(ParsedPresentation& parsed) {
    parsed.font_links = std::move(font_links_);
    parsed.styles = std::move(styles_);
    parsed.style_sheet_links = std::move(style_sheet_links_);
  }

 private:
  // Whether the link tag at `open` stands on a font link line, noting the line when it is one.
  bool on_font_link_line(std::size_t open) {
    // Line feeds are counted up to the tag, the text between two tags once.
    const std::string_view before = html_.substr(0, open);
    for (std::size_t feed = find_byte(before, '\n', counted_to_); feed != NPOS;
         feed = find_byte(before, '\n', feed + 1)) {
      line_start_ = feed + 1;
    }
    counted_to_ = open;
    if (line_start_ == line_decided_) {
      return line_is_font_link_;
    }
    line_decided_ = line_start_;
    line_is_font_link_ = false;
    // Only the line's first tag after its white space can begin it; a later tag of the same line
    // finds the line decided.
    std::size_t first = line_start_;
    for (std::size_t skip = white_space_length(html_.substr(first)); skip != 0;
         skip = white_space_length(html_.substr(first))) {
      first += skip;
    }
    if (first == open && html_.substr(open).starts_with("<link")) {
      const std::string_view line = line_from(html_, line_start_);
      if (line.find("font") != NPOS) {
        line_is_font_link_ = true;
        font_links_.append(line);
        font_links_.push_back('\n');
      }
    }
    return line_is_font_link_;
  }

  std::string_view html_;
  std::string font_links_;
  std::string styles_;
  std::string style_sheet_links_;
  std::size_t counted_to_ = 0;
  std::size_t line_start_ = 0;
  std::size_t line_decided_ = NPOS;
  bool line_is_font_link_ = false;
};

}  // namespace

DeckFormat detect_format(std::string_view html) {
  // The marker or a div slide anywhere decides at once, a section slide only once the whole text
  // has shown neither. Only tags count: none in a comment or in a script's text.
  DeckFormat format = DeckFormat::Unknown;
  html_markup::for_each_markup(html, [&](std::size_t open, const html_markup::Markup& markup) {
    if (markup.kind != html_markup::MarkupKind::StartTag || !markup.tag) {
      return true;
    }
    const std::string& name = markup.tag->name;
    if ((name == "meta" && GENERATOR_MARKER.at(html, open)) ||
        (name == "div" && is_detected_slide(html, open, DIV_CLASS))) {
      format = DeckFormat::Native;
      return false;
    }
    if (name == "section" && is_detected_slide(html, open, SECTION_CLASS)) {
      format = DeckFormat::FrontendSlides;
    }
    return true;
  });
  return format;
}

ParsedPresentation parse_presentation(std::string_view html, DeckFormat format) {
  // One walk over the markup serves every pass.
  HeadCollector head(html);
  SlideFinder slides(html);
  html_markup::for_each_markup(html, [&](std::size_t open, const html_markup::Markup& markup) {
    if (markup.kind == html_markup::MarkupKind::StartTag && markup.tag) {
      head.start_tag(open, markup);
      slides.start_tag(open, *markup.tag);
    } else if (markup.kind == html_markup::MarkupKind::EndTag && markup.end != NPOS) {
      slides.end_tag(open, markup);
    }
    return true;
  });
  ParsedPresentation parsed;
  head.fill(parsed);
  parsed.slide_list = slides.finish();
  parsed.format = format;
  return parsed;
}

}  // namespace tessavaron::deck
