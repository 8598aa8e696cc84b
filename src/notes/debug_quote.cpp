#include "notes/debug_quote.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "lib/text.hpp"
#include "notes/debug_escape_table.hpp"

namespace tessavaron::notes {
namespace {

bool needs_unicode_escape(std::uint32_t code_point) {
  const auto ranges = escaped_code_points();
  // upper_bound finds the first range starting above the code point. Only the range before it can
  // contain the code point, provided the ranges are sorted by `first` and do not overlap.
  auto it = std::upper_bound(
      ranges.begin(), ranges.end(), code_point,
      [](std::uint32_t value, const CodePointRange& range) { return value < range.first; });
  if (it == ranges.begin()) {
    return false;
  }
  --it;
  return code_point <= it->last;
}

void append_hex_escape(std::string& out, char kind, std::uint32_t value) {
  char buffer[16];
  const int length =
      std::snprintf(buffer, sizeof buffer, "\\%c{%x}", kind, static_cast<unsigned>(value));
  out.append(buffer, static_cast<std::size_t>(length));
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t position = 0;
  while (position < text.size()) {
    const auto decoded = decode_utf8(text.substr(position));
    if (!decoded) {
      // Example: a lone 0xC3 becomes \x{c3}, and decoding resumes at the very next byte.
      append_hex_escape(out, 'x', static_cast<unsigned char>(text[position]));
      ++position;
      continue;
    }
    switch (decoded->code_point) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (needs_unicode_escape(decoded->code_point)) {
          append_hex_escape(out, 'u', decoded->code_point);
        } else {
          out.append(text.substr(position, decoded->length));
        }
    }
    position += decoded->length;
  }
  out += '"';
  return out;
}

}  // namespace tessavaron::notes
