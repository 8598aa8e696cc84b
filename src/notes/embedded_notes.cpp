#include "notes/embedded_notes.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "lib/file_io.hpp"
#include "lib/json.hpp"
#include "lib/text.hpp"

namespace tessavaron::notes {
namespace {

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

// The value of the last `data-slide="` that starts before `block_start`, read as a number.
std::optional<std::uint64_t> data_slide_before(std::string_view text, std::size_t block_start) {
  constexpr std::string_view ATTRIBUTE = "data-slide=\"";
  if (block_start < ATTRIBUTE.size()) {
    return std::nullopt;
  }
  const std::size_t at = text.substr(0, block_start).rfind(ATTRIBUTE);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t value_start = at + ATTRIBUTE.size();
  const std::size_t value_end = text.find('"', value_start);
  if (value_end == std::string_view::npos) {
    return std::nullopt;
  }
  return parse_unsigned(text.substr(value_start, value_end - value_start));
}

}  // namespace

std::optional<NoteMap> extract_embedded_notes_from_text(std::string_view text) {
  NoteMap notes;
  std::size_t search_from = 0;
  std::uint64_t ordinal = 0;
  for (;;) {
    const std::size_t script_start = find_ignoring_ascii_case(text, "<script", search_from);
    if (script_start == std::string_view::npos) {
      break;
    }
    const std::size_t tag_end = text.find('>', script_start);
    if (tag_end == std::string_view::npos) {
      break;
    }
    const std::string_view opening_tag = text.substr(script_start, tag_end - script_start + 1);
    if (find_ignoring_ascii_case(opening_tag, "slide-notes", 0) == std::string_view::npos) {
      // The body of an ordinary script is searched too: a notes block may follow inside it.
      search_from = tag_end + 1;
      continue;
    }
    const std::size_t body_start = tag_end + 1;
    const std::size_t close = find_ignoring_ascii_case(text, "</script>", body_start);
    if (close == std::string_view::npos) {
      break;
    }
    const std::string_view body = trim_white_space(text.substr(body_start, close - body_start));

    const std::uint64_t slide = data_slide_before(text, script_start).value_or(ordinal);
    if (auto value = json::parse_strict(body); value.ok()) {
      if (auto slide_notes = read_slide_notes(*value)) {
        if (auto note = format_slide_notes(*slide_notes)) {
          notes[std::to_string(slide)] = std::move(*note);
        }
      }
    }
    ++ordinal;
    search_from = close + std::string_view("</script>").size();
  }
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
