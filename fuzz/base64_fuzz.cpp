// The narration decoder against libsodium's strict decoder on arbitrary text: both must accept
// and refuse the same texts, give the same bytes, and encoding must give the text back.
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
  if (decoded.ok() != sodium_accepts) __builtin_trap();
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
