/*
 * Checks the strict JSON reader, number formatting, the two writers, the record reader and the
 * typed value checks. Most cases go through parse_strict, whose result answers ok() and either
 * gives the value or an error() text. Error texts are checked three ways: by substring, exactly,
 * or against nlohmann's own message for the same text with its bracketed exception id removed. The
 * RecordReader tests share one shape, RECENT_SHAPE, defined just before them.
 */
#include "lib/json.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace tessavaron::json {
namespace {

TEST(ParseStrict, AcceptsOneValueSurroundedByWhiteSpace) {
  // Each text holds exactly one value; spaces, newlines, tabs and carriage returns may come before
  // and after it.
  for (const char* text : {"{}", " [1, 2] ", "\n\t\"x\"\r\n", "0", "-0.5", "null", "true"}) {
    EXPECT_TRUE(parse_strict(text).ok()) << text;
  }
}

TEST(ParseStrict, RefusesWhatJsonDoesNotAllow) {
  struct Case {
    const char* text;
    const char* reason_contains;
  };
  // Only a substring of each error is checked, so the rest of the message may vary. The cases
  // cover empty input, trailing content, a trailing comma, single quotes, a comment, duplicate
  // keys at the top level, nested and inside an array element, a non-UTF-8 byte in a string, NaN
  // and a leading byte order mark.
  const Case cases[] = {
      {"", "unexpected end of input"},
      {"{} {}", "expected end of input"},
      {"{} x", "expected end of input"},
      {"[1,]", "syntax error"},
      {"{'a': 1}", "syntax error"},
      {"// comment\n{}", "syntax error"},
      {"{\"a\": 1, \"a\": 2}", "duplicate field `a`"},
      {"{\"outer\": {\"b\": true, \"b\": false}}", "duplicate field `b`"},
      {"[{\"k\": 1}, {\"k\": 1, \"k\": 1}]", "duplicate field `k`"},
      {"\"\xff\"", "syntax error"},
      {"NaN", "syntax error"},
      {"\xEF\xBB\xBF{}", "syntax error"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_strict(c.text);
    // ASSERT stops at the first text that is wrongly accepted, so error() below is only read from
    // a failed result.
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_NE(parsed.error().find(c.reason_contains), std::string::npos)
        << c.text << " -> " << parsed.error();
  }
}

TEST(ParseStrict, KeepsTheSameKeyInSiblingObjectsAndDeepNesting) {
  // Duplicates are judged per object: "k" appears in two sibling objects and at three depths
  // without being refused.
  auto parsed = parse_strict(R"([{"k": 1}, {"k": 2, "inner": {"k": [ {"k": 3} ]}}])");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  // The path leads to the second element, then "inner", then the array under "k", then its first
  // object.
  EXPECT_EQ((*parsed)[1]["inner"]["k"][0]["k"], 3);

  // Deep nesting must not exhaust the stack of the reader.
  std::string deep(100000, '[');
  // The closing brackets match the opening ones, so the text is valid at a depth of 100000.
  deep += std::string(100000, ']');
  EXPECT_TRUE(parse_strict(deep).ok());
}

// Long strings are read apart from the rest of the text; what comes out, and every refusal with its
// line and column, must be what nlohmann's own reading of the whole text gives.
TEST(ParseStrict, LongStringsReadAsNlohmannReadsThem) {
  std::string run;
  // The loop stops once the run reaches 20000 characters. Since 37 and 64 share no factor, the
  // index visits all 64 characters before repeating, e.g. i=1 gives 37 and i=2 gives 74 mod 64 =
  // 10.
  for (std::size_t i = 0; run.size() < 20000; ++i) {
    run += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 37) % 64];
  }
  // Half is 10000 characters, so half + X + half puts X in the middle of a long run.
  const std::string half = run.substr(0, 10000);
  const auto quoted = [](const std::string& body) { return "\"" + body + "\""; };
  // These hold accepted strings with escapes and multibyte text at the start, middle and end, then
  // refusals inside a long string. The last group is refusals after or around one, where the
  // reported column must count the long string's full length.
  const std::string texts[] = {
      quoted(run),
      "{\"audioBase64\":" + quoted(run) + ",\"ext\":\"wav\"}",
      quoted("\\n" + run),
      quoted(run + "\\u00e9"),
      quoted("\\\"" + run + "\\\\"),
      quoted("\\ud83d\\ude00" + run + "\\/"),
      quoted(half + "\xC3\xA9" + half),
      quoted("\xE2\x82\xAC" + run + "\xF0\x9F\x98\x80"),
      quoted(run + "\xF4\x8F\xBF\xBF"),
      "{" + quoted(run) + ":1," + quoted(half) + ":[" + quoted(half + "x") + ",\"\",\"y\"]}",
      "[\"a\"," + quoted(run) + ",{\"k\":" + quoted(half) + "},\"b\"]",
      // Refused inside a long run: ill-formed UTF-8, control characters, an open string.
      quoted(half + "\xC3\x28" + half),
      quoted(half + "\xC0\xAF" + half),
      quoted(half + "\xED\xA0\x80" + half),
      quoted(half + "\xF4\x90\x80\x80" + half),
      quoted(half + "\xF5\x80\x80\x80" + half),
      quoted(half + "\x80" + half),
      quoted(run + "\xE2\x82"),
      quoted(half + "\x01" + half),
      quoted(half + "\t" + half),
      quoted(half + "\n" + half),
      quoted(half + std::string(1, '\0') + half),
      quoted(half + "\x1F"),
      quoted(half + "\\x" + half),
      quoted(half + "\\ud800" + half),
      "\"" + run,
      "\"" + run + "\\",
      // Refused after or around one: the position must be counted in this text.
      "{\"a\":" + quoted(run) + ",}",
      "[" + quoted(run) + "\n," + quoted(run) + " x]",
      quoted(run) + " " + quoted(run),
      quoted(run) + ":1",
      "{" + quoted(run) + "}",
      "[tru" + quoted(run) + "]",
      "[1" + quoted(run) + "]",
  };
  // No case states its outcome; Json::parse on the same text decides acceptance and the exact
  // error.
  for (const auto& text : texts) {
    // Every text here is longer than 20 characters, so the tail substring stays in range.
    const std::string shown = text.substr(0, 40) + "..." + text.substr(text.size() - 20);
    auto parsed = parse_strict(text);
    std::string reference_error;
    Json reference;
    try {
      reference = Json::parse(text);
    } catch (const Json::parse_error& error) {
      reference_error = error.what();
      // Erasing up to and including the first "] " strips the exception id prefix. What remains
      // must equal parse_strict's error exactly, position included.
      reference_error.erase(0, reference_error.find("] ") + 2);
    }
    // An empty reference_error means Json::parse accepted the text, so parse_strict must accept it
    // and produce an equal value.
    if (reference_error.empty()) {
      ASSERT_TRUE(parsed.ok()) << shown << " -> " << parsed.error();
      EXPECT_TRUE(*parsed == reference) << shown;
    } else {
      ASSERT_FALSE(parsed.ok()) << shown;
      EXPECT_EQ(parsed.error(), reference_error) << shown;
    }
  }
}

TEST(ParseStrict, RefusesALongKeyTwice) {
  const std::string key(5000, 'k');
  // The error quotes the whole 5000-character key.
  auto parsed = parse_strict("{\"" + key + "\":1,\"" + key + "\":2}");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(), "duplicate field `" + key + "`");
  // A key that differs only by a trailing "x" is accepted, so keys are compared whole rather than
  // by a prefix.
  EXPECT_TRUE(parse_strict("{\"" + key + "\":1,\"" + key + "x\":2}").ok());
}

TEST(ParseStrict, OtherProgramsFilesMayRepeatAKeyButNotCarryAByteOrderMark) {
  // With LastWins, the later value replaces the earlier one at every depth: "a" ends as 4 and "c"
  // as 3.
  auto parsed = parse_strict(R"({"a": 1, "b": {"c": 2, "c": 3}, "a": 4})", DuplicateKeys::LastWins);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(*parsed, Json::parse(R"({"a": 4, "b": {"c": 3}})"));
  // LastWins relaxes only duplicates: a byte order mark, trailing content and a missing value are
  // still refused.
  for (const char* text : {"\xEF\xBB\xBF{}", "{} x", "{\"a\": }"}) {
    EXPECT_FALSE(parse_strict(text, DuplicateKeys::LastWins).ok()) << text;
  }
}

TEST(ParseStrict, TellsIntegerKindsApart) {
  // 18446744073709551615 is the largest 64-bit unsigned value and stays unsigned. One more
  // overflows and becomes a float rather than failing. "2.0" stays a float even though its value
  // is whole.
  auto parsed = parse_strict(
      R"({"u": 18446744073709551615, "n": -1, "f": 2.0, "big": 18446744073709551616})");
  ASSERT_TRUE(parsed.ok());
  EXPECT_TRUE((*parsed)["u"].is_number_unsigned());
  EXPECT_TRUE((*parsed)["n"].is_number_integer());
  EXPECT_TRUE((*parsed)["f"].is_number_float());
  EXPECT_TRUE((*parsed)["big"].is_number_float());
}

TEST(FormatNumber, WritesTheShortestRoundTripWithoutExponent) {
  struct Case {
    double value;
    const char* text;
  };
  // 5e-324 has no fixed expected text; it is only checked for having no exponent and for reading
  // back to the same double. NaN and infinity are written as "null".
  const Case cases[] = {
      {0.25, "0.25"},
      {1.0, "1"},
      {0.0, "0"},
      {0.0000001, "0.0000001"},
      {-0.5, "-0.5"},
      {0.1, "0.1"},
      {1e21, "1000000000000000000000"},
      {123456.789, "123456.789"},
      {0.30000000000000004, "0.30000000000000004"},
      {5e-324, nullptr},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    const std::string text = format_number(c.value);
    if (c.text != nullptr) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    // The round trip is skipped for non-finite values, since "null" cannot read back as NaN or
    // infinity.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << text;
    }
  }
}

TEST(Writers, PrettyAndCompactKeepDeclaredOrderAndTheRules) {
  // OrderedJson keeps insertion order, which both writers follow. 1.0 is written as "1", and the
  // non-ASCII path is written as it is, without escapes.
  OrderedJson record;
  record["path"] = "/home/présentateur/talk.html";
  record["slide_count"] = 3;
  record["x"] = 1.0;
  record["empty_object"] = OrderedJson::object();
  record["empty_array"] = OrderedJson::array();
  record["list"] = {1, "two"};
  EXPECT_EQ(
      write_compact(record),
      R"({"path":"/home/présentateur/talk.html","slide_count":3,"x":1,"empty_object":{},"empty_array":[],"list":[1,"two"]})");
  EXPECT_EQ(write_pretty(record),
            "{\n"
            "  \"path\": \"/home/présentateur/talk.html\",\n"
            "  \"slide_count\": 3,\n"
            "  \"x\": 1,\n"
            "  \"empty_object\": {},\n"
            "  \"empty_array\": [],\n"
            "  \"list\": [\n"
            "    1,\n"
            "    \"two\"\n"
            "  ]\n"
            "}");
  // An empty container is written on one line even in pretty form.
  EXPECT_EQ(write_pretty(OrderedJson::object()), "{}");
  EXPECT_EQ(write_compact(OrderedJson("quote \" backslash \\ tab \t")),
            R"("quote \" backslash \\ tab \t")");
  // Bytes that are not UTF-8 (a Linux path may hold them) never abort the write.
  EXPECT_EQ(write_compact(OrderedJson(std::string("a\xff") + "b")),
            "\"a\xEF\xBF\xBD"
            "b\"");
}

// In the array form, elements are matched to these names by position.
constexpr std::array<std::string_view, 5> RECENT_FIELDS = {"path", "name", "last_opened",
                                                           "slide_count", "format"};
// The tests below show that arrays of four elements are accepted, while arrays of three or six are
// refused. A four-element array leaves "format" absent.
const RecordReader::Shape RECENT_SHAPE{"RecentFile", RECENT_FIELDS, true, 4};

TEST(RecordReader, ReadsObjectsAndTheArrayForm) {
  // The unknown "extra" field is ignored. A null "format" and a missing "absent" both read as an
  // empty optional.
  auto object =
      parse_strict(R"({"path": "/a", "name": "a", "extra": 1, "slide_count": 2, "format": null,
                                 "last_opened": "x"})");
  auto reader = RecordReader::open(*object, RECENT_SHAPE);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(*reader->text("path"), "/a");
  EXPECT_EQ(*reader->uint("slide_count"), 2u);
  EXPECT_FALSE(reader->optional_text("format")->has_value());
  EXPECT_FALSE(reader->optional_text("absent")->has_value());

  // The third element maps to last_opened by its position in RECENT_FIELDS.
  auto array = parse_strict(R"(["/a", "a", "x", 2])");
  auto from_array = RecordReader::open(*array, RECENT_SHAPE);
  ASSERT_TRUE(from_array.ok());
  EXPECT_EQ(*from_array->text("last_opened"), "x");
  EXPECT_FALSE(from_array->optional_text("format")->has_value());
}

TEST(RecordReader, ErrorsNameTheFieldOrTheRecord) {
  struct Case {
    const char* text;
    const char* field;  // read as text; nullptr: the open itself fails
    const char* error;
  };
  // Shape errors come from open() and name the record. Field errors come from text() and name the
  // field.
  const Case cases[] = {
      {R"(["/a", "a", "x"])", nullptr,
       "invalid length 3, expected struct RecentFile with 5 elements"},
      {R"(["/a", "a", "x", 1, "f", 6])", nullptr,
       "invalid length 6, expected struct RecentFile with 5 elements"},
      {R"("text")", nullptr, "invalid type: string \"text\", expected struct RecentFile"},
      {R"({})", "path", "missing field `path`"},
      {R"({"path": 5})", "path", "invalid type: integer `5`, expected a string for field `path`"},
      {R"({"path": null})", "path", "invalid type: null, expected a string for field `path`"},
  };
  for (const auto& c : cases) {
    auto value = parse_strict(c.text);
    ASSERT_TRUE(value.ok());
    auto reader = RecordReader::open(*value, RECENT_SHAPE);
    if (c.field == nullptr) {
      ASSERT_FALSE(reader.ok()) << c.text;
      EXPECT_EQ(reader.error(), c.error);
      continue;
    }
    ASSERT_TRUE(reader.ok());
    auto field = reader->text(c.field);
    ASSERT_FALSE(field.ok()) << c.text;
    EXPECT_EQ(field.error(), c.error);
  }
}

TEST(TypeChecks, UnsignedIntegersRefuseFractionsSignsAndText) {
  // Only non-negative integers within 64 bits are accepted. "2.0" and "1e2" are floats, and
  // 18446744073709551616 overflows into a float, so all three are refused.
  EXPECT_EQ(*as_uint(*parse_strict("18446744073709551615")),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(*as_uint(*parse_strict("0")), 0u);
  for (const char* text :
       {"-1", "1.5", "2.0", "1e2", "\"2\"", "null", "true", "18446744073709551616"}) {
    EXPECT_FALSE(as_uint(*parse_strict(text)).ok()) << text;
  }
  // as_number takes an integer as a double. Each check refuses a string that merely spells its
  // type, and as_text refuses null.
  EXPECT_EQ(*as_number(*parse_strict("1")), 1.0);
  EXPECT_FALSE(as_number(*parse_strict("\"1\"")).ok());
  EXPECT_FALSE(as_flag(*parse_strict("\"true\"")).ok());
  EXPECT_FALSE(as_text(*parse_strict("null")).ok());
}

}  // namespace
}  // namespace tessavaron::json

namespace tessavaron::json {
namespace {

// The writer's quoting is nlohmann's, byte for byte, on every kind of text: the escapes JSON
// requires, text outside ASCII as it is, and bytes that are not UTF-8 as U+FFFD.
TEST(Quoted, WritesWhatNlohmannWrites) {
  std::string every_byte;
  // Bytes 1 to 0x7F cover every ASCII control and printable character; the NUL byte has its own
  // case below.
  for (int byte = 1; byte < 0x80; ++byte) {
    every_byte += static_cast<char>(byte);
  }
  const std::string texts[] = {
      "",
      "plain",
      every_byte,
      std::string("nul\0byte", 8),
      "\"quoted\" \\ back\\slash\\",
      "line\nfeed\r\ttab\b\f\x1F\x7F",
      std::string("Gr\xC3\xBC\xC3\x9F") + "e \xE2\x82\xAC \xF0\x9F\x98\x80",
      "\xE2\x80\xA8 separator",
      "broken \xC3 in the middle",
      "\xFF\xFE",
      std::string(100'000, 'x') + "\n" + std::string(100'000, '"'),
  };
  for (const auto& text : texts) {
    // The reference is nlohmann's compact dump with ensure_ascii off and invalid bytes replaced.
    // quoted must match it byte for byte on every text.
    EXPECT_EQ(tessavaron::json::quoted(text),
              Json(text).dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace))
        << text.substr(0, 40);
  }
}

}  // namespace
}  // namespace tessavaron::json
