#include "lib/text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "lib/file_io.hpp"
#include "support/temp_home.hpp"

namespace tessavaron {
namespace {

TEST(AsciiText, FoldsOnlyTheAsciiLetters) {
  EXPECT_EQ(ascii_lowered("Content-Type: TEXT/Html; Z@[`{"), "content-type: text/html; z@[`{");
  // Bytes of other characters stay as they are, even where a Unicode fold would change them.
  EXPECT_EQ(ascii_lowered("\xC3\x89T\xC3\xA9"), "\xC3\x89t\xC3\xA9");
  EXPECT_EQ(ascii_uppered("html @[`{ \xC3\xA9t\xC3\x89"), "HTML @[`{ \xC3\xA9T\xC3\x89");
  EXPECT_EQ(ascii_lower(static_cast<unsigned char>(0xC9)), 0xC9);
  for (int byte = 0; byte < 256; ++byte) {
    const auto folded = ascii_lower(static_cast<unsigned char>(byte));
    EXPECT_EQ(folded, byte >= 'A' && byte <= 'Z' ? byte + 32 : byte) << byte;
    EXPECT_EQ(static_cast<unsigned char>(ascii_lower(static_cast<char>(byte))), folded) << byte;
  }
}

TEST(AsciiText, HexDigitsHaveTheirValueInEitherCaseAndNothingElseHasOne) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    int expected = -1;
    if (byte >= '0' && byte <= '9') {
      expected = byte - '0';
    }
    if (byte >= 'a' && byte <= 'f') {
      expected = byte - 'a' + 10;
    }
    if (byte >= 'A' && byte <= 'F') {
      expected = byte - 'A' + 10;
    }
    EXPECT_EQ(hex_digit_value(c), expected) << byte;
  }
}

TEST(PercentDecode, DecodesOnlyWellFormedEscapes) {
  EXPECT_EQ(percent_decode("a%20b%2fc%2F"), "a b/c/");
  EXPECT_EQ(percent_decode("%"), "%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  EXPECT_EQ(percent_decode("%4g%41"), "%4gA");
  EXPECT_EQ(percent_decode("%00"), std::string(1, '\0'));
  EXPECT_EQ(percent_decode("%C3%A9"), "\xC3\xA9");
}

TEST(AsciiText, ComparesIgnoringAsciiCaseOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"localhost", "LocalHost", true},
      {"100-continue", "100-Continue", true},
      {"", "", true},
      {"abc", "abcd", false},
      {"\xC3\xA9", "\xC3\x89", false},
      {"a[", "A{", false},
      {"multipart/form-data", "MULTIPART/FORM-DATA", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ascii_equals_ignoring_case(c.a, c.b), c.equal) << c.a << " ~ " << c.b;
  }
}

TEST(Utf8Text, DecodesOneWellFormedSequenceAtTheStart) {
  struct Case {
    std::string bytes;
    std::optional<char32_t> code_point;
    std::size_t length;
  };
  const Case cases[] = {
      {"a\xFF", U'a', 1},
      {"\xC3\xA9x", 0xE9, 2},
      {"\xE2\x80\xA8", 0x2028, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"", std::nullopt, 0},
      {"\x80", std::nullopt, 0},              // a lone continuation byte
      {"\xC0\xAF", std::nullopt, 0},          // overlong
      {"\xE0\x80\xAF", std::nullopt, 0},      // overlong
      {"\xED\xA0\x80", std::nullopt, 0},      // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt, 0},  // past U+10FFFF
      {"\xE2\x80", std::nullopt, 0},          // cut short
      {"\xC3(", std::nullopt, 0},             // not a continuation byte
  };
  for (const auto& c : cases) {
    const auto decoded = decode_utf8(c.bytes);
    ASSERT_EQ(decoded.has_value(), c.code_point.has_value()) << c.bytes;
    if (decoded) {
      EXPECT_EQ(decoded->code_point, *c.code_point) << c.bytes;
      EXPECT_EQ(decoded->length, c.length) << c.bytes;
    }
  }
}

TEST(Utf8Text, WhiteSpaceIsUnicodesWhiteSpaceProperty) {
  for (char32_t c : {0x09, 0x0A, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029,
                     0x202F, 0x205F, 0x3000}) {
    EXPECT_TRUE(is_unicode_white_space(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {0x08, 0x0E, 0x21, 0x200B, 0x180E, 0xFEFF, 0x2060}) {
    EXPECT_FALSE(is_unicode_white_space(c)) << static_cast<unsigned>(c);
  }
}

TEST(TextFile, ReadsUtf8AndNamesWhatWentWrong) {
  testing::TempDir dir;
  const auto good = dir.path() / "good.txt";
  const auto bad = dir.path() / "bad.txt";
  testing::write_file(good, "caf\xC3\xA9\n");
  testing::write_file(bad, "caf\xE9\n");
  EXPECT_EQ(read_text_file(good).value(), "caf\xC3\xA9\n");
  EXPECT_EQ(read_text_file(bad).error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(read_text_file(dir.path() / "missing.txt").error(),
            "No such file or directory (os error 2)");
}

// One reading of UTF-8 serves the deck files, the viewer frames and the JSON reader: each case is
// the length of the sequence at the start and whether the whole text is well-formed.
TEST(Utf8, OneReadingOfWellFormedSequences) {
  const struct {
    const char* bytes;
    std::size_t first_length;
    bool valid;
  } cases[] = {
      {"", 0, true},
      {"a", 1, true},
      {"plain \xc3\xa9 \xe2\x80\x94 \xe2\x9c\x93 \xf0\x9f\x98\x80", 1, true},
      {"\xc3\xa9", 2, true},
      {"\xf0\x9f\x98\x80", 4, true},
      {"\xf4\x8f\xbf\xbf", 4, true},   // U+10FFFF, the last
      {"\xf4\x90\x80\x80", 0, false},  // beyond U+10FFFF
      {"\xe2\x9c", 0, false},          // cut short
      {"\xff", 0, false},
      {"\xc0\xaf", 0, false},      // overlong "/"
      {"\xe0\x80\xaf", 0, false},  // overlong "/"
      {"\xed\xa0\x80", 0, false},  // a surrogate
      {"\x80", 0, false},          // a continuation byte alone
      {"abcdefgh\xc3", 1, false},  // cut short after a run of ASCII
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_sequence_length(c.bytes), c.first_length) << c.bytes;
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
  }
}

// The deck parser, the deck page's "</body>" and the embedded notes all search with these: letters
// match in either case, every other byte exactly, and positions are those of the text itself.
TEST(AsciiCaseBlindSearch, FindsTheFirstAndTheLastOccurrence) {
  const std::string filler(40, 'x');
  const std::string near_end = filler + "<STYLE";  // the match ends with the text
  const std::string cut = filler + "<styl";        // a start whose rest would run past the end
  const struct {
    std::string text;
    const char* needle;
    std::size_t from;
    std::size_t first;
    std::size_t last;
  } cases[] = {
      {"", "<style", 0, std::string::npos, std::string::npos},
      {"<style>", "", 0, std::string::npos, std::string::npos},
      {"<Style>a</STYLE>", "<style", 0, 0, 0},
      {"<Style>a</STYLE>", "</style>", 0, 8, 8},
      {"<style><style>", "<style", 1, 7, 7},
      {"<style>", "<style", 8, std::string::npos, 0},
      {near_end, "<style", 0, 40, 40},
      {near_end + near_end, "<style", 41, 86, 86},
      {cut, "<style", 0, std::string::npos, std::string::npos},
      {filler + "<<s<st<sty" + filler + "<sTyLe" + filler, "<style", 0, 90, 90},
      {"\xc3\xa9<body>\xc3\x89</BODY>", "</body>", 0, 10, 10},
      {"\xd3\xf3<\xd3TYLE", "<style", 0, std::string::npos, std::string::npos},
      {filler + "@@" + filler, "``", 0, std::string::npos, std::string::npos},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_ignoring_ascii_case(c.text, c.needle, c.from), c.first)
        << c.text << " / " << c.needle << " from " << c.from;
    EXPECT_EQ(rfind_ignoring_ascii_case(c.text, c.needle), c.last) << c.text << " / " << c.needle;
  }
  // Every start position of a long text, for both the sixteen-at-a-time scan and its tail.
  for (std::size_t at = 0; at + 6 <= 70; ++at) {
    std::string text(70, 'y');
    text.replace(at, 6, "<sTyLe");
    EXPECT_EQ(find_ignoring_ascii_case(text, "<style"), at);
    EXPECT_EQ(find_ignoring_ascii_case(text, "<style", at + 1), std::string::npos);
  }
}

}  // namespace
}  // namespace tessavaron
