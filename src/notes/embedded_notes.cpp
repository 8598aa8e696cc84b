#include "notes/embedded_notes.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "deck/html_markup.hpp"
#include "lib/file_io.hpp"
#include "lib/json.hpp"
#include "lib/text.hpp"

namespace tessavaron::notes {
namespace {

constexpr std::string_view DATA_SLIDE = "data-slide=\"";

// The code point starting at `at` in valid UTF-8.
Utf8Char code_point_at(std::string_view text, std::size_t at) {
  return decode_utf8(text.substr(at)).value_or(Utf8Char{static_cast<unsigned char>(text[at]), 1});
}

// Trims Unicode White_Space at both ends of a piece of valid UTF-8.
std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto [c, length] = code_point_at(text, begin);
    if (!is_unicode_white_space(c)) {
      break;
    }
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    if (!is_unicode_white_space(code_point_at(text, start).code_point)) {
      break;
    }
    end = start;
  }
  return text.substr(begin, end - begin);
}

// An unsigned 64-bit decimal: an optional "+" and one or more digits, nothing else.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// The value of a `data-slide="` attribute whose name begins at `at`, read as a number.
std::optional<std::uint64_t> data_slide_value(std::string_view text, std::size_t at) {
  const std::size_t value_start = at + DATA_SLIDE.size();
  const std::size_t value_end = text.find('"', value_start);
  if (value_end == std::string_view::npos) {
    return std::nullopt;
  }
  return parse_unsigned(text.substr(value_start, value_end - value_start));
}

}  // namespace

std::optional<NoteMap> extract_embedded_notes_from_text(std::string_view text) {
  namespace markup = deck::html_markup;
  NoteMap notes;
  std::uint64_t ordinal = 0;
  // Where the last `data-slide="` seen in a tag begins: only tags count, none in a comment or in
  // a script's text, and each tag is looked at once, so the walk stays linear.
  std::size_t last_data_slide = std::string_view::npos;
  markup::for_each_markup(text, [&](std::size_t open, const markup::Markup& read) {
    if (read.kind != markup::MarkupKind::StartTag || !read.tag) {
      return true;
    }
    const markup::StartTag& tag = *read.tag;
    const std::string_view opening_tag = text.substr(open, tag.end - open);
    if (tag.name == "script" &&
        find_ignoring_ascii_case(opening_tag, "slide-notes", 0) != std::string_view::npos) {
      if (read.end == markup::NPOS) {
        return false;  // never closed: no block
      }
      const std::string_view body =
          trim_white_space(text.substr(tag.end, read.content_end - tag.end));
      const std::uint64_t slide =
          (last_data_slide == std::string_view::npos ? std::nullopt
                                                     : data_slide_value(text, last_data_slide))
              .value_or(ordinal);
      if (auto value = json::parse_strict(body); value.ok()) {
        if (auto slide_notes = read_slide_notes(*value)) {
          if (auto note = format_slide_notes(*slide_notes)) {
            notes[std::to_string(slide)] = std::move(*note);
          }
        }
      }
      ++ordinal;
    }
    // After the block itself: a block takes the attribute that stands before its "<script".
    if (const std::size_t at = opening_tag.rfind(DATA_SLIDE); at != std::string_view::npos) {
      last_data_slide = open + at;
    }
    return true;
  });
  if (notes.empty()) {
    return std::nullopt;
  }
  return notes;
}

std::optional<NoteMap> extract_embedded_notes(const std::filesystem::path& deck_path) {
  auto text = read_text_file(deck_path);
  if (!text) {
    return std::nullopt;
  }
  return extract_embedded_notes_from_text(*text);
}

}  // namespace tessavaron::notes
