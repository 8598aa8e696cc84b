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

constexpr std::array<std::string_view, 5> INCOMING_FIELDS = {"type", "slide", "count", "width",
                                                             "height"};

Result<std::optional<std::uint32_t>> optional_u32(const json::RecordReader& reader,
                                                  std::string_view key) {
  auto value = reader.optional_uint(key);
  if (!value) {
    return value.take_error();
  }
  if (!*value) {
    return std::optional<std::uint32_t>();
  }
  if (**value > std::numeric_limits<std::uint32_t>::max()) {
    return fail("invalid value: integer `" + std::to_string(**value) +
                "`, expected u32 for field `" + std::string(key) + "`");
  }
  return std::optional<std::uint32_t>(static_cast<std::uint32_t>(**value));
}

}  // namespace

Result<WsIncoming> deserialize_ws_incoming(std::string_view text) {
  auto parsed = json::parse_strict(text);
  if (!parsed) {
    return parsed.take_error();
  }
  static constexpr json::RecordReader::Shape shape{"WsIncoming", INCOMING_FIELDS,
                                                   /*accepts_array_form=*/true,
                                                   /*min_array_length=*/INCOMING_FIELDS.size()};
  auto reader = json::RecordReader::open(*parsed, shape);
  if (!reader) {
    return reader.take_error();
  }

  WsIncoming message;
  auto type = reader->text("type");
  if (!type) {
    return type.take_error();
  }
  message.type = std::move(*type);
  auto slide = reader->optional_uint("slide");
  if (!slide) {
    return slide.take_error();
  }
  message.slide = *slide;
  auto count = reader->optional_uint("count");
  if (!count) {
    return count.take_error();
  }
  message.count = *count;
  auto width = optional_u32(*reader, "width");
  if (!width) {
    return width.take_error();
  }
  message.width = *width;
  auto height = optional_u32(*reader, "height");
  if (!height) {
    return height.take_error();
  }
  message.height = *height;
  return message;
}

}  // namespace tessavaron::server
