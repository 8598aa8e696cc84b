/*
 * Matches request targets against the routes registered in order and builds the plain responses
 * the handlers return. The first route whose pattern and method both match wins; its captures are
 * percent-decoded, checked as UTF-8 and become the request parameters. A path that matches only
 * routes for other methods gives MethodNotAllowed, with their methods gathered for an Allow
 * header. Otherwise the fallback, kept apart from routes_ so that it is tried last, takes any GET
 * or HEAD path. Patterns are matched against the raw path, so "%2F" inside a segment stays within
 * that segment.
 */
#include "server/routes/router.hpp"

#include <boost/beast/http/field.hpp>

#include "lib/file_io.hpp"
#include "lib/text.hpp"

namespace tessavaron::server {
namespace {

// One captured value before decoding.
struct RawCapture {
  std::string_view name;
  std::string_view value;
};

bool is_parameter(std::string_view segment) {
  // "{}" counts as a parameter with an empty name.
  return segment.size() >= 2 && segment.front() == '{' && segment.back() == '}';
}

// Matches the raw path against a pattern. Both start with "/". Parameters need a non-empty
// segment; the wildcard needs a non-empty rest.
std::optional<std::vector<RawCapture>> match_pattern(std::string_view pattern,
                                                     std::string_view path) {
  std::vector<RawCapture> captures;
  if (pattern.empty() || path.empty() || pattern.front() != '/' || path.front() != '/') {
    return std::nullopt;
  }
  pattern.remove_prefix(1);
  path.remove_prefix(1);
  for (;;) {
    const std::size_t pattern_end = pattern.find('/');
    const std::string_view segment = pattern.substr(0, pattern_end);
    // The wildcard takes the whole rest of the path, slashes included, and ends the match, so any
    // pattern text after it is ignored. For example, "/files/{*p}" with "/files/a/b" captures p =
    // "a/b".
    if (is_parameter(segment) && segment[1] == '*') {
      if (path.empty()) {
        return std::nullopt;
      }
      captures.push_back({segment.substr(2, segment.size() - 3), path});
      return captures;
    }
    const std::size_t path_end = path.find('/');
    const std::string_view piece = path.substr(0, path_end);
    if (is_parameter(segment)) {
      // "/slide/" has an empty last segment, so it does not match "/slide/{index}".
      if (piece.empty()) {
        return std::nullopt;
      }
      captures.push_back({segment.substr(1, segment.size() - 2), piece});
    } else if (segment != piece) {
      return std::nullopt;
    }
    const bool pattern_done = pattern_end == std::string_view::npos;
    const bool path_done = path_end == std::string_view::npos;
    // Pattern and path must run out together. For example, "/a" does not match "/a/", because the
    // path still has an empty segment left.
    if (pattern_done || path_done) {
      if (pattern_done && path_done) {
        return captures;
      }
      return std::nullopt;
    }
    pattern.remove_prefix(pattern_end + 1);
    path.remove_prefix(path_end + 1);
  }
}

bool serves(const Route& route, http::verb method) {
  if (route.method == method) {
    return true;
  }
  // A GET route also answers HEAD.
  return route.method == http::verb::get && method == http::verb::head;
}

}  // namespace

std::string_view RequestContext::param(std::string_view name) const {
  for (const auto& p : params_) {
    if (p.name == name) {
      return p.value;
    }
  }
  return {};
}

// GET routes take DEFAULT_BODY_LIMIT. Only post() lets a route set its own limit.
Router& Router::get(std::string pattern, Handler handler) {
  routes_.push_back(
      Route{http::verb::get, std::move(pattern), std::move(handler), {}, DEFAULT_BODY_LIMIT});
  return *this;
}

Router& Router::post(std::string pattern, Handler handler, std::uint64_t body_limit) {
  routes_.push_back(
      Route{http::verb::post, std::move(pattern), std::move(handler), {}, body_limit});
  return *this;
}

Router& Router::websocket(std::string pattern, UpgradeHandler handler) {
  // A WebSocket route is a GET route with an upgrade handler and no plain handler.
  routes_.push_back(
      Route{http::verb::get, std::move(pattern), {}, std::move(handler), DEFAULT_BODY_LIMIT});
  return *this;
}

Router& Router::fallback(Handler handler) {
  fallback_ = Route{http::verb::get, "/{*path}", std::move(handler), {}, DEFAULT_BODY_LIMIT};
  return *this;
}

RouteMatch Router::match(http::verb method, std::string_view target) const {
  const std::string_view path = target_path(target);
  RouteMatch result;
  bool path_known = false;
  for (const auto& route : routes_) {
    auto captures = match_pattern(route.pattern, path);
    if (!captures) {
      continue;
    }
    // The path exists under another method. This is remembered so that the fallback is not used
    // for it.
    if (!serves(route, method)) {
      path_known = true;
      if (!result.allow.empty()) {
        result.allow += ',';
      }
      // For example, a GET to a path that has only a POST route gives Allow "POST".
      result.allow += http::to_string(route.method);
      if (route.method == http::verb::get) {
        result.allow += ",HEAD";
      }
      continue;
    }
    result.route = &route;
    for (const auto& capture : *captures) {
      std::string value = percent_decode(capture.value);
      if (!is_valid_utf8(value)) {
        result.outcome = RouteMatch::Outcome::BadPath;
        result.rejection = "Invalid URL: the `" + std::string(capture.name) +
                           "` segment is not valid UTF-8 once percent-decoded";
        // Parameters decoded before the bad one are dropped, while result.route stays set.
        result.params.clear();
        return result;
      }
      result.params.push_back({std::string(capture.name), std::move(value)});
    }
    result.outcome = RouteMatch::Outcome::Found;
    // An earlier route that matched the path under another method may have filled allow, so it is
    // cleared.
    result.allow.clear();
    return result;
  }
  if (path_known) {
    result.outcome = RouteMatch::Outcome::MethodNotAllowed;
    return result;
  }
  result.outcome = RouteMatch::Outcome::NotFound;
  if (fallback_ && serves(*fallback_, method) && path.starts_with('/')) {
    // The "path" parameter leaves out the leading slash: "/a%20b" gives "a b". Invalid UTF-8
    // leaves the outcome NotFound.
    std::string value = percent_decode(path.substr(1));
    if (is_valid_utf8(value)) {
      result.outcome = RouteMatch::Outcome::Found;
      result.route = &*fallback_;
      result.params.push_back({"path", std::move(value)});
    }
  }
  return result;
}

std::string_view target_path(std::string_view target) {
  if (target.starts_with("http://") || target.starts_with("https://")) {
    const std::size_t authority = target.find("//") + 2;
    const std::size_t slash = target.find_first_of("/?", authority);
    if (slash == std::string_view::npos) {
      return "/";
    }
    target.remove_prefix(slash);
    if (target.front() == '?') {
      return "/";
    }
  }
  return target.substr(0, target.find('?'));
}

Response text_response(http::status status, std::string body) {
  return body_response(status, "text/plain; charset=utf-8", std::move(body));
}

Response no_presentation_response() {
  return text_response(http::status::not_found, "No presentation loaded");
}

Response empty_response(http::status status) {
  // 11 is HTTP/1.1.
  Response response{status, 11};
  response.content_length(0);
  return response;
}

Response body_response(http::status status, std::string_view content_type, std::string body) {
  Response response{status, 11};
  response.set(http::field::content_type, content_type);
  response.body().text = std::move(body);
  // prepare_payload takes Content-Length from ReplyBody::size, which here is the length of the
  // text.
  response.prepare_payload();
  return response;
}

}  // namespace tessavaron::server
