/*
 * Decides which request origins are echoed in access-control-allow-origin: app-scheme origins of
 * visible ASCII or tabs, and the three loopback forms at the server's own port. apply_cors adds
 * that echo and a fixed vary to an answer; preflight_response builds the OPTIONS answer on it.
 */
#include "server/routes/cors.hpp"

#include <boost/beast/http/field.hpp>
#include <string>

namespace tessavaron::server {
namespace {

constexpr std::string_view VARY_VALUE =
    "origin, access-control-request-method, access-control-request-headers";

bool is_visible_ascii_or_tab(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Tab passes; other control bytes, DEL and every byte from 0x80 up fail.
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool is_front_end_origin(std::string_view origin) {
  return is_visible_ascii_or_tab(origin) && origin.starts_with(APP_SCHEME_ORIGIN_PREFIX);
}

bool is_allowed_origin(std::string_view origin, std::uint16_t port) {
  if (is_front_end_origin(origin)) {
    return true;
  }
  // Browsers serialise an origin in one form only (lower-case host, no default or padded port),
  // so the server's own origins are compared as whole texts.
  const std::string port_text = ":" + std::to_string(port);
  for (const std::string_view host : {"http://localhost", "http://127.0.0.1", "http://[::1]"}) {
    if (origin.size() == host.size() + port_text.size() && origin.starts_with(host) &&
        origin.ends_with(port_text)) {
      return true;
    }
  }
  return false;
}

void apply_cors(const RequestHeader& request, Response& response, std::uint16_t port) {
  const auto origin = request.find(http::field::origin);
  if (origin != request.end() && is_allowed_origin(origin->value(), port)) {
    response.set(http::field::access_control_allow_origin, origin->value());
  }
  // Set even when no origin passes, since the answer still depends on these request headers.
  response.set(http::field::vary, VARY_VALUE);
}

Response preflight_response(const RequestHeader& request, std::uint16_t port) {
  Response response = empty_response(http::status::ok);
  apply_cors(request, response, port);
  response.set(http::field::access_control_allow_methods, "*");
  response.set(http::field::access_control_allow_headers, "*");
  return response;
}

}  // namespace tessavaron::server
