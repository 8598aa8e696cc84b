#include "server/routes/cors.hpp"

#include <boost/beast/http/field.hpp>

namespace tessavaron::server {
namespace {

constexpr std::string_view VARY_VALUE =
    "origin, access-control-request-method, access-control-request-headers";

bool is_visible_ascii_or_tab(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool is_allowed_origin(std::string_view origin) {
  if (!is_visible_ascii_or_tab(origin)) {
    return false;
  }
  return origin.starts_with("http://localhost:") || origin.starts_with("http://127.0.0.1:") ||
         origin.starts_with(APP_SCHEME_ORIGIN_PREFIX);
}

void apply_cors(const RequestHeader& request, Response& response) {
  const auto origin = request.find(http::field::origin);
  if (origin != request.end() && is_allowed_origin(origin->value())) {
    response.set(http::field::access_control_allow_origin, origin->value());
  }
  response.set(http::field::vary, VARY_VALUE);
}

Response preflight_response(const RequestHeader& request) {
  Response response = empty_response(http::status::ok);
  apply_cors(request, response);
  response.set(http::field::access_control_allow_methods, "*");
  response.set(http::field::access_control_allow_headers, "*");
  return response;
}

}  // namespace tessavaron::server
