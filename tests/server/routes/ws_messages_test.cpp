/*
 * Tests the WebSocket message texts. Outgoing records are written as compact JSON, with any absent
 * optional key left out. Incoming text is read from a JSON object or a five-element array, and any
 * input that does not match exactly is refused.
 */
#include "server/routes/ws_messages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace tessavaron::server {
namespace {

TEST(WsOutgoing, WritesKeysInDeclaredOrderAndLeavesAbsentOnesOut) {
  // With no count, the key is dropped, not written as null; keys always come in the order type,
  // slide, count.
  EXPECT_EQ(ws_outgoing_to_json({"navigate", 4, std::nullopt}), R"({"type":"navigate","slide":4})");
  EXPECT_EQ(ws_outgoing_to_json({"navigate", 1, 9}), R"({"type":"navigate","slide":1,"count":9})");
  EXPECT_EQ(ws_outgoing_to_json({"x", std::nullopt, std::nullopt}), R"({"type":"x"})");
  // The largest 64-bit value comes out in full digits, with no exponent and no rounding.
  EXPECT_EQ(navigate_text(std::numeric_limits<std::uint64_t>::max()),
            R"({"type":"navigate","slide":18446744073709551615})");
}

TEST(WsIncoming, ReadsObjectsAndTheFiveElementArrayForm) {
  // Padding whitespace and key order don't matter, unknown keys with nested values are skipped,
  // and a null slide reads as absent.
  auto object = deserialize_ws_incoming(
      R"( {"height":2160,"type":"viewport","width":3840,"extra":[1,{"a":2}],"slide":null} )");
  ASSERT_TRUE(object.ok()) << object.error();
  EXPECT_EQ(object->type, "viewport");
  EXPECT_EQ(object->width, 3840u);
  EXPECT_EQ(object->height, 2160u);
  EXPECT_FALSE(object->slide);
  EXPECT_FALSE(object->count);

  // Array positions are type, slide, count, width, height; width here is the largest 32-bit value.
  auto array = deserialize_ws_incoming(R"(["navigate",7,null,4294967295,0])");
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(array->type, "navigate");
  EXPECT_EQ(array->slide, 7u);
  EXPECT_FALSE(array->count);
  EXPECT_EQ(array->width, 4294967295u);
  EXPECT_EQ(array->height, 0u);

  auto big = deserialize_ws_incoming(R"({"type":"slideCount","count":18446744073709551615})");
  ASSERT_TRUE(big.ok()) << big.error();
  EXPECT_EQ(big->count, std::numeric_limits<std::uint64_t>::max());
}

TEST(WsIncoming, RefusesWhatIsNotAReadableReport) {
  // Refused: trailing text, repeated keys, negative or fractional numbers (even 1.0), quoted
  // numbers, values one past the 64-bit or 32-bit range, arrays of four or six elements, and any
  // other top-level value.
  const char* unreadable[] = {
      "",
      "hello",
      R"({"type":"navigate","slide":1} x)",
      R"({"type":"navigate","slide":1}{})",
      R"({"slide":1})",
      R"({"type":null})",
      R"({"type":5})",
      R"({"type":"navigate","type":"viewport"})",
      R"({"type":"navigate","slide":1,"slide":2})",
      R"({"type":"navigate","slide":-1})",
      R"({"type":"navigate","slide":1.5})",
      R"({"type":"navigate","slide":1.0})",
      R"({"type":"navigate","slide":"1"})",
      R"({"type":"slideCount","count":18446744073709551616})",
      R"({"type":"viewport","width":4294967296,"height":1})",
      R"({"type":"viewport","width":1,"height":-2})",
      R"(["navigate",1,null,null])",
      R"(["navigate",1,null,null,null,null])",
      R"([])",
      R"("navigate")",
      R"(42)",
      R"(null)",
  };
  for (const char* text : unreadable) {
    // Streaming the text makes a failure name the input that was wrongly accepted.
    EXPECT_FALSE(deserialize_ws_incoming(text).ok()) << text;
  }
}

}  // namespace
}  // namespace tessavaron::server
