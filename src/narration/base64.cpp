#include "narration/base64.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tessavaron::narration {
namespace {

// libsodium has a strict decoder, but it is written to run in constant time and manages about
// 75 MB/s; a take at the size limit is 140 MB of text and the data folder's other commands wait for
// it. These table-driven loops are many times faster; the fuzz target checks that both decoders
// accept and refuse exactly the same texts with the same bytes.

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t INVALID = 0xFF;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) {
    entry = INVALID;
  }
  for (std::uint8_t i = 0; i < 64; ++i) {
    table[static_cast<unsigned char>(ALPHABET[i])] = i;
  }
  return table;
}
constexpr auto DECODE = make_decode_table();

// The four symbols of a group, each looked up already shifted into place; an invalid symbol sets
// bit 31, which no valid combination reaches, so one test checks the whole group.
constexpr std::uint32_t INVALID_GROUP = 0x80000000u;
constexpr std::array<std::uint32_t, 256> make_shifted_table(int shift) {
  std::array<std::uint32_t, 256> table{};
  for (std::size_t i = 0; i < 256; ++i) {
    table[i] = DECODE[i] == INVALID ? INVALID_GROUP : std::uint32_t{DECODE[i]} << shift;
  }
  return table;
}
constexpr auto SHIFT18 = make_shifted_table(18);
constexpr auto SHIFT12 = make_shifted_table(12);
constexpr auto SHIFT6 = make_shifted_table(6);
constexpr auto SHIFT0 = make_shifted_table(0);

bool in_alphabet(char c) { return DECODE[static_cast<unsigned char>(c)] != INVALID; }

// What is wrong with a text the decoder refused, and where.
std::string refusal_reason(std::string_view text) {
  std::size_t symbols = 0;
  while (symbols < text.size() && in_alphabet(text[symbols])) {
    ++symbols;
  }
  std::size_t padding = 0;
  while (symbols + padding < text.size() && text[symbols + padding] == '=') {
    ++padding;
  }
  const std::size_t end = symbols + padding;
  if (end < text.size()) {
    const auto byte = static_cast<unsigned char>(text[end]);
    return "invalid byte " + std::to_string(byte) + " at offset " + std::to_string(end);
  }
  if (symbols % 4 == 1) {
    return "invalid length " + std::to_string(symbols) + " of the symbols before the padding";
  }
  const std::size_t needed = symbols % 4 == 0 ? 0 : 4 - symbols % 4;
  if (padding != needed) {
    return "invalid padding: " + std::to_string(padding) + " \"=\" where " +
           std::to_string(needed) + " belong";
  }
  return "invalid last symbol at offset " + std::to_string(symbols - 1) +
         ": its unused bits are not zero";
}

}  // namespace

Result<std::string> decode_base64_strict(std::string_view text) {
  if (text.empty()) {
    return std::string();
  }
  // Padding makes every valid text a whole number of four-symbol groups.
  if (text.size() % 4 != 0) {
    return fail(refusal_reason(text));
  }
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t groups = text.size() / 4;

  // The last group may carry padding; every other group is four symbols.
  const bool two_pad = in[text.size() - 2] == '=' && in[text.size() - 1] == '=';
  const bool one_pad = !two_pad && in[text.size() - 1] == '=';
  const std::size_t size = groups * 3 - (two_pad ? 2 : one_pad ? 1 : 0);
  std::string bytes(size, '\0');
  auto* out = reinterpret_cast<unsigned char*>(bytes.data());

  std::uint32_t invalid = 0;
  for (std::size_t g = 0; g + 1 < groups; ++g, in += 4, out += 3) {
    const std::uint32_t value = SHIFT18[in[0]] | SHIFT12[in[1]] | SHIFT6[in[2]] | SHIFT0[in[3]];
    invalid |= value;
    // Four bytes at once, most significant first; the fourth is overwritten by the next group,
    // and the last group always has at least one byte of its own to hold it.
    std::uint32_t most_significant_first = value << 8;
    if constexpr (std::endian::native == std::endian::little) {
      most_significant_first = __builtin_bswap32(most_significant_first);
    }
    std::memcpy(out, &most_significant_first, 4);
  }
  // Checked once at the end: a refused text is rare, and the loop runs faster without a branch.
  if (invalid & INVALID_GROUP) {
    return fail(refusal_reason(text));
  }

  const std::uint32_t a = DECODE[in[0]], b = DECODE[in[1]];
  if ((a | b) & 0x80) {
    return fail(refusal_reason(text));
  }
  if (two_pad) {
    // One byte: the second symbol's low four bits are unused and must be zero.
    if (b & 0x0F) {
      return fail(refusal_reason(text));
    }
    out[0] = static_cast<unsigned char>((a << 2) | (b >> 4));
    return bytes;
  }
  const std::uint32_t c = DECODE[in[2]];
  if (c & 0x80) {
    return fail(refusal_reason(text));
  }
  if (one_pad) {
    // Two bytes: the third symbol's low two bits are unused.
    if (c & 0x03) {
      return fail(refusal_reason(text));
    }
    const std::uint32_t value = (a << 10) | (b << 4) | (c >> 2);
    out[0] = static_cast<unsigned char>(value >> 8);
    out[1] = static_cast<unsigned char>(value);
    return bytes;
  }
  const std::uint32_t d = DECODE[in[3]];
  if (d & 0x80) {
    return fail(refusal_reason(text));
  }
  const std::uint32_t value = (a << 18) | (b << 12) | (c << 6) | d;
  out[0] = static_cast<unsigned char>(value >> 16);
  out[1] = static_cast<unsigned char>(value >> 8);
  out[2] = static_cast<unsigned char>(value);
  return bytes;
}

std::optional<std::uint64_t> base64_decoded_size(std::string_view text) {
  if (text.size() % 4 != 0) {
    return std::nullopt;
  }
  const std::uint64_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  return text.empty() ? 0 : text.size() / 4 * 3 - padding;
}

Status check_base64_strict(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  if (text.size() % 4 != 0) {
    return fail(refusal_reason(text));
  }
  // Every group but the last is four symbols of the alphabet; the last one, with its padding and
  // unused bits, is a strict text of its own exactly when it is valid here.
  const std::string_view last = text.substr(text.size() - 4);
  std::uint32_t invalid = 0;
  for (const char c : text.substr(0, text.size() - 4)) {
    invalid |= SHIFT0[static_cast<unsigned char>(c)];
  }
  if ((invalid & INVALID_GROUP) != 0 || !decode_base64_strict(last)) {
    return fail(refusal_reason(text));
  }
  return {};
}

std::string encode_base64(std::string_view bytes) {
  std::string text((bytes.size() + 2) / 3 * 4, '=');
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  char* out = text.data();
  std::size_t left = bytes.size();
  for (; left >= 3; left -= 3, in += 3, out += 4) {
    const std::uint32_t value = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    out[0] = ALPHABET[value >> 18];
    out[1] = ALPHABET[(value >> 12) & 0x3F];
    out[2] = ALPHABET[(value >> 6) & 0x3F];
    out[3] = ALPHABET[value & 0x3F];
  }
  if (left > 0) {
    const std::uint32_t value =
        (std::uint32_t{in[0]} << 16) | (left == 2 ? std::uint32_t{in[1]} << 8 : 0);
    out[0] = ALPHABET[value >> 18];
    out[1] = ALPHABET[(value >> 12) & 0x3F];
    if (left == 2) {
      out[2] = ALPHABET[(value >> 6) & 0x3F];
    }
  }
  return text;
}

}  // namespace tessavaron::narration
