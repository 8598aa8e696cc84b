#pragma once

// The presentation server's routing table: literal segments, named parameters ("{index}") and a
// trailing wildcard ("{*path}") that takes the whole rest of the path. Matching runs on the raw
// request path; captured values are percent-decoded afterwards, so an encoded "/" never changes
// which route is chosen.
//
// A path that no route's pattern matches can still be served by the fallback, a GET route that
// receives the whole decoded path after its first "/" as the parameter "path".
//
// Thread use: a Router is filled once by build_router and then only read, from any thread.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/verb.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/routes/reply_body.hpp"

namespace tessavaron::server {

namespace http = boost::beast::http;

using RequestHeader = http::request_header<>;
using Response = http::response<ReplyBody>;

// What a handler gets of a request body: every byte read, and whether that is all of it (false
// when the body passed the route's limit or the connection failed while it was read).
struct BodyRead {
  std::string bytes;
  bool complete = false;
};

// Reads the body of the request being served, on demand: a handler that answers without looking
// at the body never waits for it.
class BodySource {
 public:
  virtual ~BodySource() = default;
  virtual boost::asio::awaitable<BodyRead> read_body() = 0;
};

struct PathParam {
  std::string name;
  std::string value;  // percent-decoded, valid UTF-8
};

class RequestContext {
 public:
  RequestContext(const RequestHeader& header, std::vector<PathParam> params, BodySource& body)
      : header_(header), params_(std::move(params)), body_(body) {}

  const RequestHeader& header() const { return header_; }
  // The decoded value of a path parameter; empty when the route has none of that name.
  std::string_view param(std::string_view name) const;
  boost::asio::awaitable<BodyRead> read_body() { return body_.read_body(); }

 private:
  const RequestHeader& header_;
  std::vector<PathParam> params_;
  BodySource& body_;
};

using Handler = std::function<boost::asio::awaitable<Response>(RequestContext&)>;

// Takes over an upgraded connection for good (the "/ws" route).
using UpgradeHandler = std::function<boost::asio::awaitable<void>(
    boost::beast::tcp_stream, http::request<http::string_body>)>;

// The body limit of routes that set none, Beast's own default for requests.
inline constexpr std::uint64_t DEFAULT_BODY_LIMIT = 1024ULL * 1024;

struct Route {
  http::verb method = http::verb::get;
  std::string pattern;
  Handler handler;         // an ordinary route
  UpgradeHandler upgrade;  // a WebSocket route (then `handler` is empty)
  std::uint64_t body_limit = DEFAULT_BODY_LIMIT;
};

struct RouteMatch {
  enum class Outcome { Found, NotFound, MethodNotAllowed, BadPath };
  Outcome outcome = Outcome::NotFound;
  const Route* route = nullptr;
  std::vector<PathParam> params;
  std::string allow;      // MethodNotAllowed: the methods the path does serve, e.g. "GET,HEAD"
  std::string rejection;  // BadPath: the text of the 400 answer
};

class Router {
 public:
  // A GET route; it answers HEAD as well (the server drops the body).
  Router& get(std::string pattern, Handler handler);
  Router& post(std::string pattern, Handler handler, std::uint64_t body_limit = DEFAULT_BODY_LIMIT);
  Router& websocket(std::string pattern, UpgradeHandler handler);
  // Serves GET and HEAD for the paths that match no pattern. A path that does not decode to
  // valid UTF-8 stays unknown (NotFound).
  Router& fallback(Handler handler);

  // Routes `target` (a request target; any query is ignored) for `method`. The first route whose
  // pattern matches the path and serves the method wins.
  RouteMatch match(http::verb method, std::string_view target) const;

 private:
  std::vector<Route> routes_;
  std::optional<Route> fallback_;
};

// The path of a request target: the query removed; an absolute-form target ("http://host/x")
// reduced to its path.
std::string_view target_path(std::string_view target);

// A plain-text answer ("text/plain; charset=utf-8").
Response text_response(http::status status, std::string body);
// An answer with no body and no content type.
Response empty_response(http::status status);
// 404 "No presentation loaded": the answer of a deck route while no deck is loaded.
Response no_presentation_response();
// A body with its content type.
Response body_response(http::status status, std::string_view content_type, std::string body);

}  // namespace tessavaron::server
