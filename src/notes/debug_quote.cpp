#include "notes/debug_quote.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "notes/debug_escape_table.hpp"

namespace tessavaron::notes {
namespace {

bool needs_unicode_escape(std::uint32_t code_point) {
  const auto ranges = escaped_code_points();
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

struct Decoded {
  std::uint32_t code_point;
  std::size_t length;
};

// One well-formed UTF-8 sequence at the start of `bytes`, or nothing.
std::optional<Decoded> decode_one(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return Decoded{lead, 1};
  }
  std::size_t length;
  std::uint32_t code_point;
  std::uint32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (bytes.size() < length) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      return std::nullopt;
    }
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  if (code_point < minimum || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return std::nullopt;
  }
  return Decoded{code_point, length};
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t position = 0;
  while (position < text.size()) {
    const auto decoded = decode_one(text.substr(position));
    if (!decoded) {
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
