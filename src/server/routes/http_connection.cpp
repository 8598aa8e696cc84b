#include "server/routes/http_connection.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>
#include <exception>
#include <optional>
#include <span>
#include <vector>

#include "lib/http_text.hpp"
#include "lib/task_failure.hpp"
#include "lib/text.hpp"
#include "server/routes/blocking.hpp"
#include "server/routes/body_reader.hpp"
#include "server/routes/cors.hpp"

namespace tessavaron::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using Tcp = asio::ip::tcp;
constexpr auto USE_TUPLE = asio::as_tuple(asio::use_awaitable);

// How long a closing connection keeps reading what the client still sends, so that the client
// sees the answer instead of a reset.
constexpr auto LINGER_TIMEOUT = std::chrono::seconds(2);

// How much of a streamed file a connection holds at a time.
constexpr std::size_t FILE_CHUNK = 256ULL * 1024;

bool contains_token(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = trim_blanks(list.substr(0, comma));
    if (ascii_equals_ignoring_case(item, token)) {
      return true;
    }
    if (comma == std::string_view::npos) {
      break;
    }
    list.remove_prefix(comma + 1);
  }
  return false;
}

bool is_valid_upgrade(const RequestHeader& request, std::string& refusal) {
  const auto connection = request.find(http::field::connection);
  const auto upgrade = request.find(http::field::upgrade);
  const auto version = request.find(http::field::sec_websocket_version);
  if (connection == request.end() || !contains_token(connection->value(), "upgrade")) {
    refusal = "Connection header did not include 'upgrade'";
  } else if (upgrade == request.end() || !contains_token(upgrade->value(), "websocket")) {
    refusal = "`Upgrade` header did not include 'websocket'";
  } else if (version == request.end() || version->value() != "13") {
    refusal = "`Sec-WebSocket-Version` header did not include '13'";
  } else if (request.find(http::field::sec_websocket_key) == request.end()) {
    refusal = "`Sec-WebSocket-Key` header missing";
  } else {
    return true;
  }
  return false;
}

bool origin_refused(const RequestHeader& request, std::uint16_t port) {
  const auto origin = request.find(http::field::origin);
  return origin != request.end() && !is_allowed_origin(origin->value(), port);
}

// Browsers fetch a service worker's script with "Service-Worker: script". A worker registered on
// this origin would outlive the deck that installed it and answer for every later deck, so no
// route serves one, whatever the path.
bool is_service_worker_script(const RequestHeader& request) {
  const auto [first, last] = request.equal_range("Service-Worker");
  return std::any_of(first, last, [](const auto& field) {
    return ascii_equals_ignoring_case(trim_blanks(field.value()), "script");
  });
}

bool host_allowed(const RequestHeader& request, std::uint16_t port) {
  if (request.count(http::field::host) != 1) {
    return false;
  }
  return is_loopback_host(request.find(http::field::host)->value(), port);
}

// Closes the sending side, then reads what the client still sends for a short while, so that an
// answer written before the end of an unread body reaches the client before the close.
asio::awaitable<void> linger_close(beast::tcp_stream& stream) {
  boost::system::error_code ignored;
  stream.socket().shutdown(Tcp::socket::shutdown_send, ignored);
  stream.expires_after(LINGER_TIMEOUT);
  std::string sink(BODY_CHUNK, '\0');
  for (;;) {
    auto [error, read] = co_await stream.async_read_some(asio::buffer(sink), USE_TUPLE);
    if (error) {
      break;
    }
  }
  stream.socket().close(ignored);
}

// The time limit of every write below is on progress: each piece that the socket takes sets it
// anew, so a client that reads a long answer slowly but steadily gets all of it, and one that
// stops reading for the idle time limit is dropped.
template <class Message>
asio::awaitable<bool> write_message(beast::tcp_stream& stream, Message& message,
                                    Duration idle_timeout) {
  http::serializer<Message::is_request::value, typename Message::body_type> serializer{message};
  while (!serializer.is_done()) {
    stream.expires_after(idle_timeout);
    auto [error, written] = co_await http::async_write_some(stream, serializer, USE_TUPLE);
    if (error) {
      co_return false;
    }
  }
  co_return true;
}

asio::awaitable<bool> write_bytes(beast::tcp_stream& stream, asio::const_buffer bytes,
                                  Duration idle_timeout) {
  while (bytes.size() > 0) {
    stream.expires_after(idle_timeout);
    auto [error, written] = co_await stream.async_write_some(bytes, USE_TUPLE);
    if (error) {
      co_return false;
    }
    bytes += written;
  }
  co_return true;
}

// One chunk of the file, read on the pool for blocking work: the count read, nullopt on a read
// error.
asio::awaitable<std::optional<std::size_t>> read_chunk(const FileSlice& slice, std::uint64_t offset,
                                                       std::span<char> chunk) {
  auto read = [file = slice.file, offset, chunk]() -> std::optional<std::size_t> {
    auto got = file->read_at(offset, chunk);
    if (!got.ok()) {
      return std::nullopt;
    }
    return *got;
  };
  auto got = co_await run_blocking(slice.reader, std::move(read));
  co_return got;
}

// The slice's bytes after its header. False when the file ends or fails before the length that
// the header promised: the connection must then close, as the answer cannot be completed.
asio::awaitable<bool> write_file_slice(beast::tcp_stream& stream, const FileSlice& slice,
                                       Duration idle_timeout) {
  std::vector<char> chunk(FILE_CHUNK);
  std::uint64_t offset = slice.offset;
  std::uint64_t left = slice.length;
  while (left > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
    const auto got = co_await read_chunk(slice, offset, std::span<char>(chunk.data(), want));
    if (!got || *got == 0) {
      co_return false;
    }
    if (!co_await write_bytes(stream, asio::buffer(chunk.data(), *got), idle_timeout)) {
      co_return false;
    }
    offset += *got;
    left -= *got;
  }
  co_return true;
}

asio::awaitable<bool> write_response(beast::tcp_stream& stream, Response& response, bool head_only,
                                     Duration idle_timeout) {
  ReplyContent body = std::move(response.body());
  if (head_only || body.file) {
    // The header alone, with the length of the body that follows (or that a GET would get).
    response.content_length(ReplyBody::size(body));
    http::response<http::empty_body> head{std::move(response.base())};
    if (!co_await write_message(stream, head, idle_timeout)) {
      co_return false;
    }
    if (head_only) {
      co_return true;
    }
    co_return co_await write_file_slice(stream, *body.file, idle_timeout);
  }
  http::response<http::string_body> whole{std::move(response.base()), std::move(body.text)};
  co_return co_await write_message(stream, whole, idle_timeout);
}

// A handler that throws answers 500, and the fault is logged first rather than lost with it.
asio::awaitable<Response> run_handler(const Route& route, RequestContext& context) {
  try {
    co_return co_await route.handler(context);
  } catch (const std::exception& error) {
    log_server_error(error.what());
  }
  co_return text_response(http::status::internal_server_error, "Internal Server Error");
}

bool is_parse_failure(const boost::system::error_code& error) {
  static const auto& http_category = http::make_error_code(http::error::bad_method).category();
  return error.category() == http_category && error != http::error::end_of_stream &&
         error != http::error::partial_message;
}

}  // namespace

asio::awaitable<void> serve_connection(beast::tcp_stream stream,
                                       std::shared_ptr<const Router> router, std::uint16_t port,
                                       Duration idle_timeout) {
  beast::flat_buffer buffer;
  for (;;) {
    HeaderParser header;
    // The route decides the body limit once it is known; the header alone is limited by Beast.
    header.body_limit(boost::none);
    stream.expires_after(idle_timeout);
    auto [read_error, read] = co_await http::async_read_header(stream, buffer, header, USE_TUPLE);
    if (read_error) {
      if (is_parse_failure(read_error)) {
        Response refusal = text_response(http::status::bad_request, "Bad Request");
        refusal.keep_alive(false);
        if (co_await write_response(stream, refusal, false, idle_timeout)) {
          co_await linger_close(stream);
        }
      }
      co_return;
    }
    // A copy: reading the body moves the parser, and with it the header, into another parser.
    const RequestHeader request = header.get();
    const bool head_only = request.method() == http::verb::head;
    const bool client_keep_alive = header.keep_alive();

    if (!host_allowed(request, port)) {
      Response refusal = text_response(http::status::forbidden, "Host not allowed");
      refusal.version(request.version());
      refusal.keep_alive(false);
      if (co_await write_response(stream, refusal, head_only, idle_timeout)) {
        co_await linger_close(stream);
      }
      co_return;
    }

    Response response;
    const Route* route = nullptr;
    RouteMatch match;
    if (is_service_worker_script(request)) {
      response = text_response(http::status::forbidden, "Service workers not allowed");
    } else if (request.method() == http::verb::options) {
      response = preflight_response(request, port);
    } else {
      match = router->match(request.method(), request.target());
      switch (match.outcome) {
        case RouteMatch::Outcome::NotFound:
          response = empty_response(http::status::not_found);
          break;
        case RouteMatch::Outcome::MethodNotAllowed:
          response = empty_response(http::status::method_not_allowed);
          response.set(http::field::allow, match.allow);
          break;
        case RouteMatch::Outcome::BadPath:
          response = text_response(http::status::bad_request, std::move(match.rejection));
          break;
        case RouteMatch::Outcome::Found:
          route = match.route;
          break;
      }
    }

    if (route && route->upgrade) {
      std::string refusal;
      route = nullptr;
      if (origin_refused(request, port)) {
        response = text_response(http::status::forbidden, "Origin not allowed");
      } else if (request.method() != http::verb::get) {
        response = text_response(http::status::method_not_allowed, "Request method must be `GET`");
      } else if (!is_valid_upgrade(request, refusal)) {
        response = text_response(http::status::bad_request, std::move(refusal));
      } else {
        // The connection belongs to the hub from here on, with no time limit of ours.
        http::request<http::string_body> upgrade_request{header.release()};
        stream.expires_never();
        co_await match.route->upgrade(std::move(stream), std::move(upgrade_request));
        co_return;
      }
    }

    ConnectionBody body(stream, buffer, header, route ? route->body_limit : DEFAULT_BODY_LIMIT);
    if (route) {
      RequestContext context(request, std::move(match.params), body);
      response = co_await run_handler(*route, context);
    }
    // Whatever body the answer did not need is read past, so the next request can follow.
    const bool body_finished = co_await body.finish();
    apply_cors(request, response, port);
    response.version(request.version());
    const bool keep_alive = body_finished && client_keep_alive;
    response.keep_alive(keep_alive);
    if (!co_await write_response(stream, response, head_only, idle_timeout)) co_return;
    if (!keep_alive) {
      co_await linger_close(stream);
      co_return;
    }
  }
}

bool is_loopback_host(std::string_view host, std::uint16_t port) {
  std::string_view name;
  std::string_view port_text;
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) {
      return false;
    }
    name = host.substr(0, close + 1);
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        return false;
      }
      port_text = rest.substr(1);
      if (port_text.empty()) {
        return false;
      }
    }
  } else {
    const std::size_t colon = host.find(':');
    name = host.substr(0, colon);
    if (colon != std::string_view::npos) {
      port_text = host.substr(colon + 1);
      if (port_text.empty()) {
        return false;
      }
    }
  }
  if (!ascii_equals_ignoring_case(name, "localhost") && name != "127.0.0.1" && name != "[::1]") {
    return false;
  }
  unsigned long value = 80;
  if (!port_text.empty()) {
    if (port_text.size() > 5) {
      return false;
    }
    value = 0;
    for (const char c : port_text) {
      if (c < '0' || c > '9') {
        return false;
      }
      value = value * 10 + static_cast<unsigned long>(c - '0');
    }
  }
  return value == port;
}

}  // namespace tessavaron::server
