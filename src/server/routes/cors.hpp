#pragma once

// The cross-origin rule of the presentation server. It decides only which answers carry
// "access-control-allow-origin"; the server itself refuses requests on its own grounds (Host,
// and Origin for the upgrade and the upload).

#include <string_view>

#include "server/routes/router.hpp"

namespace tessavaron::server {

// The origin under which the desktop shell serves the main window's front-end: the app's own
// URI scheme. Any origin on that scheme is admitted.
inline constexpr std::string_view APP_SCHEME_ORIGIN_PREFIX = "tessavaron://";

// True for loopback http origins with a port ("http://localhost:", "http://127.0.0.1:", any text
// after the colon) and origins of the app's own scheme; the value must be visible ASCII or tabs.
bool is_allowed_origin(std::string_view origin);

// The CORS headers of an answer: the echoed origin when it passes, and "vary".
void apply_cors(const RequestHeader& request, Response& response);

// The layer's own answer to an OPTIONS request: 200, empty, with the allow headers.
Response preflight_response(const RequestHeader& request);

}  // namespace tessavaron::server
