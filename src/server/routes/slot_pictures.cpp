/*
 * Inserts, right after each start tag that names an image slot with a stored picture, an img for
 * that picture, and gathers style rules hiding those slots' placeholders. with_slot_pictures walks
 * the slide with for_each_markup, copying text up to each chosen tag's end and then the picture
 * markup; the helpers escape the address and slot name for the attribute and CSS text they land
 * in.
 */
#include "server/routes/slot_pictures.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "deck/html_markup.hpp"

namespace tessavaron::server {
namespace {

namespace markup = deck::html_markup;

constexpr std::array<std::string_view, 13> VOID_ELEMENTS = {
    "area",  "base", "br",   "col",    "embed", "hr", "img",
    "input", "link", "meta", "source", "track", "wbr"};

// The viewer script's own style for a slot's picture.
constexpr std::string_view PICTURE_STYLE =
    "max-width:100%;max-height:100%;object-fit:contain;border-radius:8px;";

// Only an element that can hold children takes a picture: void elements have no content, and in a
// raw-text element the img would not be markup.
bool holds_content(std::string_view name) {
  return std::find(VOID_ELEMENTS.begin(), VOID_ELEMENTS.end(), name) == VOID_ELEMENTS.end() &&
         !markup::is_raw_text(name);
}

// Text for a double-quoted attribute value.
std::string attribute_text(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Text for a double-quoted CSS string: every ASCII byte but letters, digits, "-" and "_" as a
// hexadecimal escape, so that nothing closes the string or the style element.
std::string css_string_text(std::string_view text) {
  constexpr std::string_view HEX = "0123456789abcdef";
  std::string escaped;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (kept) {
      escaped += c;
    } else {
      escaped += '\\';
      escaped += HEX[byte >> 4U];
      escaped += HEX[byte & 0xFU];
      escaped += ' ';
    }
  }
  return escaped;
}

std::string picture_markup(std::string_view slot, const StoredPicture& picture) {
  std::string image = "<img class=\"slot-image\" src=\"";
  // E.g. path "pic.png" modified at 42 gives src "pic.png?t=42", and any "&" or quote in the path
  // is escaped.
  image += attribute_text(picture.path + "?t=" + std::to_string(picture.modified));
  image += "\" alt=\"";
  image += attribute_text(slot);
  image += "\" style=\"";
  image += PICTURE_STYLE;
  image += "\">";
  return image;
}

}  // namespace

FilledSlides with_slot_pictures(std::string_view slide_html,
                                const std::map<std::string, StoredPicture>& pictures) {
  FilledSlides filled;
  if (pictures.empty()) {
    filled.html = slide_html;
    return filled;
  }
  // A set, so a slot named by several elements gets one hiding rule and the rules come in sorted
  // order; its views point into slide_html.
  std::set<std::string_view> slots;
  std::size_t copied = 0;
  markup::for_each_markup(slide_html, [&](std::size_t, const markup::Markup& piece) {
    if (piece.kind != markup::MarkupKind::StartTag || !piece.tag || !piece.tag->image_slot ||
        piece.tag->self_closing || !holds_content(piece.tag->name)) {
      return true;
    }
    const std::string_view slot = *piece.tag->image_slot;
    const auto picture = pictures.find(std::string(slot));
    if (picture == pictures.end()) {
      return true;
    }
    // Copy what lies between the last insertion and the end of this start tag, then the picture,
    // so the picture becomes the element's first child.
    filled.html += slide_html.substr(copied, piece.tag->end - copied);
    filled.html += picture_markup(slot, picture->second);
    copied = piece.tag->end;
    slots.insert(slot);
    return true;
  });
  filled.html += slide_html.substr(copied);
  for (const std::string_view slot : slots) {
    filled.styles += "[data-image-slot=\"" + css_string_text(slot) +
                     "\"] .image-placeholder { display: none !important; }\n";
  }
  return filled;
}

}  // namespace tessavaron::server
