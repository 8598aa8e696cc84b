#pragma once

// The cross-origin rule of the presentation server. It decides only which answers carry
// "access-control-allow-origin"; the server itself refuses requests on its own grounds (Host,
// and Origin for the upgrade and the upload).
//
// The presenter's own web engine runs as the presenter's user, so a page that anyone serves on
// another loopback port would reach this server through it: trust goes to origins, never to
// "any loopback page".

#include <cstdint>
#include <string_view>

#include "server/routes/router.hpp"

namespace tessavaron::server {

// The origin under which the desktop shell serves the main window's front-end: the app's own
// URI scheme. Any origin on that scheme is admitted.
inline constexpr std::string_view APP_SCHEME_ORIGIN_PREFIX = "tessavaron://";

// True for the server's own origins at the port it listens on ("http://localhost:PORT",
// "http://127.0.0.1:PORT", "http://[::1]:PORT", as browsers write them) and for the front-end's.
bool is_allowed_origin(std::string_view origin, std::uint16_t port);

// True for the front-end's origin alone (the app scheme; visible ASCII or tabs only). A deck's
// page has the server's own origin, so this is what keeps decks from the presenter's routes.
bool is_front_end_origin(std::string_view origin);

// The CORS headers of an answer of the server at `port`: the echoed origin when it passes, and
// "vary".
void apply_cors(const RequestHeader& request, Response& response, std::uint16_t port);

// The layer's own answer to an OPTIONS request: 200, empty, with the allow headers.
Response preflight_response(const RequestHeader& request, std::uint16_t port);

}  // namespace tessavaron::server
