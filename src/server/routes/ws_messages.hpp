#pragma once

// The two message types of the viewer protocol on "/ws": the server's own slide message and a
// viewer's report, with their JSON forms.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/json.hpp"
#include "lib/result.hpp"

namespace tessavaron::server {

// The server's own slide message. Every one the system builds is a navigate with `slide` set.
struct WsOutgoing {
  std::string type;
  std::optional<std::uint64_t> slide;
  std::optional<std::uint64_t> count;
};

// Keys in declared order; absent optional fields are left out.
json::OrderedJson serialize_ws_outgoing(const WsOutgoing& message);
// Compact text: {"type":"navigate","slide":4}.
std::string ws_outgoing_to_json(const WsOutgoing& message);
// The navigate text for one slide, the message new viewers get first and navigation broadcasts.
std::string navigate_text(std::uint64_t slide);

// The application event that moves the presenter's console to a slide the session moved to
// without it, with the payload {"slide": N}.
inline constexpr std::string_view CONSOLE_SLIDE_EVENT = "presentation://slide";

// A viewer's report: "slideCount", "navigate" or "viewport" (any other type is read but has no
// effect).
struct WsIncoming {
  std::string type;
  std::optional<std::uint64_t> slide;
  std::optional<std::uint64_t> count;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
};

// Reads one text frame strictly: an object (other keys ignored, a key given twice is an error) or
// an array of exactly the five fields in order; null means absent; nothing but white space after
// the value. The caller drops the message on error.
Result<WsIncoming> deserialize_ws_incoming(std::string_view text);

}  // namespace tessavaron::server
