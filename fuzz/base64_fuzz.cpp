// The narration decoder against libsodium's strict decoder on arbitrary text: both must accept
// and refuse the same ASCII texts and give the same bytes, and encoding must give the text back.
// libsodium 1.0.18 takes every byte from 0x80 up for the symbol "/" (it reads them as negative
// chars), so there ours must refuse where libsodium accepts.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "narration/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavaron::narration;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::string expected(size / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const bool sodium_accepts =
      sodium_base642bin(reinterpret_cast<unsigned char*>(expected.data()), expected.size(),
                        text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) == 0;
  expected.resize(length);

  auto decoded = decode_base64_strict(text);
  bool ascii = true;
  for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii && decoded.ok()) __builtin_trap();
  if (ascii && decoded.ok() != sodium_accepts) __builtin_trap();
  if (!decoded) {
    if (decoded.error().empty()) __builtin_trap();
    return 0;
  }
  if (*decoded != expected) __builtin_trap();
  if (encode_base64(*decoded) != text) __builtin_trap();
  // And any bytes round-trip.
  if (auto again = decode_base64_strict(encode_base64(text)); !again || *again != text)
    __builtin_trap();
  return 0;
}
