/*
 * Checks the strict base64 codec: decoding of the standard alphabet with exact padding, and
 * encoding as its inverse. It also checks a non-decoding validity check that must refuse with the
 * decoder's very words, and a size estimate that must match what the decoder produces. Refusals
 * are matched by a word in the error text, such as padding, length, unused bits or an offset, so
 * each case pins which rule fired.
 */
#include "narration/base64.hpp"

#include <gtest/gtest.h>

#include <random>

namespace tessavaron::narration {
namespace {

TEST(Base64, DecodesTheStandardAlphabetWithExactPadding) {
  // The last vector uses only the two alphabet characters past the letters and digits, so it
  // checks that they map to the top two values of a six-bit group.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9vYmFy", "foobar"},
      {"+/+/", "\xFB\xFF\xBF"},
  };
  // Each vector is also encoded back, so encoding must emit padding exactly where strict decoding
  // demands it.
  for (const auto& [text, bytes] : vectors) {
    auto decoded = decode_base64_strict(text);
    ASSERT_TRUE(decoded) << text << ": " << decoded.error();
    EXPECT_EQ(*decoded, bytes) << text;
    EXPECT_EQ(encode_base64(bytes), text);
  }
}

TEST(Base64, RefusesEverythingButStrictStandardBase64) {
  // The offset named is that of the first byte outside the alphabet. In Zm9v\nYmFy the newline is
  // the fifth byte, offset 4, and in Zg==Zg== the text after the padding fails at offset 4.
  const std::pair<std::string, const char*> refused[] = {
      {"Zg", "padding"},
      {"Zg=", "padding"},
      {"Zg===", "padding"},
      {"Zm9v\nYmFy", "offset 4"},
      {"Zm9vYmFy\r\n", "offset 8"},
      {" Zm9v", "offset 0"},
      {"Zm9-", "offset 3"},
      {"Zm9_", "offset 3"},
      {"Zh==", "unused bits"},
      {"Zm9=", "unused bits"},
      {"Z===", "length"},
      {"Z", "length"},
      {"=", "padding"},
      {"====", "padding"},
      {"Zg==Zg==", "offset 4"},
      {std::string("Zm9v\0", 5), "offset 4"},
      // libsodium's own decoder would take bytes from 0x80 up for "/"; they are no base64.
      {"Zm9v\xC3\xA9\xC3\xA9", "offset 4"},
      {"\xFF\xFF\xFF\xFF", "offset 0"},
  };
  for (const auto& [text, reason] : refused) {
    auto decoded = decode_base64_strict(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_NE(decoded.error().find(reason), std::string::npos) << text << ": " << decoded.error();
    // The check that decodes nothing refuses the same texts with the same words.
    auto checked = check_base64_strict(text);
    ASSERT_FALSE(checked) << text;
    EXPECT_EQ(checked.error(), decoded.error()) << text;
  }
}

TEST(Base64, RoundTripsEveryLengthAroundAGroup) {
  std::mt19937 random(7);
  // Lengths 0 to 63 cover every remainder modulo 3 many times over; the fixed seed gives the same
  // bytes on every run.
  for (std::size_t length = 0; length < 64; ++length) {
    std::string bytes(length, '\0');
    for (auto& byte : bytes) {
      byte = static_cast<char>(random());
    }
    const std::string text = encode_base64(bytes);
    // Four characters per started group of three bytes: length 4 gives (4 + 2) / 3 * 4 = 8.
    EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
    auto decoded = decode_base64_strict(text);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, bytes);
    // Size and validity as the decoder finds them, seen without decoding.
    EXPECT_EQ(base64_decoded_size(text), length) << text;
    EXPECT_TRUE(check_base64_strict(text)) << text;
  }
  // Lengths that no strict encoding can have get no size at all, not a rounded one.
  for (const char* no_strict_length : {"Z", "Zg", "Zg=", "Zm9vY"}) {
    EXPECT_EQ(base64_decoded_size(no_strict_length), std::nullopt) << no_strict_length;
  }
}

}  // namespace
}  // namespace tessavaron::narration
