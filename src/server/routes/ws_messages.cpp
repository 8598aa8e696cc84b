/*
 * Turns the server's slide messages into JSON text and reads a viewer's frame into a WsIncoming.
 * Outgoing messages go through serialize_ws_outgoing, then write_compact. Incoming text is parsed
 * strictly, opened as a record of SHAPE, then read field by field.
 */
#include "server/routes/ws_messages.hpp"

#include <array>
#include <limits>

namespace tessavaron::server {

json::OrderedJson serialize_ws_outgoing(const WsOutgoing& message) {
  json::OrderedJson object = json::OrderedJson::object();
  object["type"] = message.type;
  if (message.slide) {
    object["slide"] = *message.slide;
  }
  if (message.count) {
    object["count"] = *message.count;
  }
  return object;
}

std::string ws_outgoing_to_json(const WsOutgoing& message) {
  return json::write_compact(serialize_ws_outgoing(message));
}

std::string navigate_text(std::uint64_t slide) {
  return ws_outgoing_to_json(WsOutgoing{"navigate", slide, std::nullopt});
}

namespace {

// Order matters: the array form is read by position, and a min_array_length equal to the size
// means an array must carry all five.
constexpr std::array<std::string_view, 5> INCOMING_FIELDS = {"type", "slide", "count", "width",
                                                             "height"};

Result<std::optional<std::uint32_t>> optional_u32(const json::RecordReader& reader,
                                                  std::string_view key) {
  auto value = TRY(reader.optional_uint(key));
  if (!value) {
    return std::optional<std::uint32_t>();
  }
  // optional_uint reads up to 64 bits, so a width of 4294967296 fails here with an error naming
  // `width`, while 4294967295 passes.
  if (*value > std::numeric_limits<std::uint32_t>::max()) {
    return fail("invalid value: integer `" + std::to_string(*value) +
                "`, expected u32 for field `" + std::string(key) + "`");
  }
  return std::optional<std::uint32_t>(static_cast<std::uint32_t>(*value));
}

}  // namespace

Result<WsIncoming> deserialize_ws_incoming(std::string_view text) {
  auto parsed = TRY(json::parse_strict(text));
  static constexpr json::RecordReader::Shape SHAPE{"WsIncoming", INCOMING_FIELDS,
                                                   /*accepts_array_form=*/true,
                                                   /*min_array_length=*/INCOMING_FIELDS.size()};
  auto reader = TRY(json::RecordReader::open(parsed, SHAPE));

  WsIncoming message;
  // Any field's error returns at once, so a frame with one bad field yields no message at all.
  auto type = TRY(reader.text("type"));
  message.type = std::move(type);
  auto slide = TRY(reader.optional_uint("slide"));
  message.slide = slide;
  auto count = TRY(reader.optional_uint("count"));
  message.count = count;
  auto width = TRY(optional_u32(reader, "width"));
  message.width = width;
  auto height = TRY(optional_u32(reader, "height"));
  message.height = height;
  return message;
}

}  // namespace tessavaron::server
