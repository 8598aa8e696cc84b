#include "server/routes/http_server.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>

#include "lib/task_failure.hpp"
#include "lib/text.hpp"
#include "server/routes/cors.hpp"

namespace tessavaron::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using Tcp = asio::ip::tcp;
constexpr auto USE_TUPLE = asio::as_tuple(asio::use_awaitable);

// How long a connection may sit between requests, or stall inside one, before it is closed.
constexpr auto IDLE_TIMEOUT = std::chrono::seconds(60);
// How long a closing connection keeps reading what the client still sends, so that the client
// sees the answer instead of a reset.
constexpr auto LINGER_TIMEOUT = std::chrono::seconds(2);
constexpr std::size_t BODY_CHUNK = 64ULL * 1024;
// An unread body up to this length is read past to keep the connection; a longer one closes it.
constexpr std::uint64_t DRAIN_LIMIT = 64ULL * 1024;

bool contains_token(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) {
      item.remove_prefix(1);
    }
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) {
      item.remove_suffix(1);
    }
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

using HeaderParser = http::request_parser<http::empty_body>;

// The body of the request being served, read through the connection's stream on demand.
class ConnectionBody final : public BodySource {
 public:
  ConnectionBody(beast::tcp_stream& stream, beast::flat_buffer& buffer, HeaderParser& header,
                 std::uint64_t limit)
      : stream_(stream), buffer_(buffer), header_(header), limit_(limit) {}

  asio::awaitable<BodyRead> read_body() override {
    if (state_ != State::Unread) {
      co_return BodyRead{{}, state_ == State::Complete};
    }
    BodyRead result;
    result.complete = co_await consume(&result.bytes);
    co_return result;
  }

  // Reads and drops a short body that the handler did not want, so the connection can serve
  // the next request. False when the connection cannot go on: the body was too long or broken,
  // or it is long or of unknown length and unread (the answer must not wait for it), or the
  // client waits for a "100 Continue" that will not come.
  asio::awaitable<bool> finish() {
    if (state_ == State::Unread) {
      if (header_.is_done()) {
        co_return true;
      }
      const auto length = header_.content_length();
      if (expects_continue() || !length || *length > DRAIN_LIMIT) {
        co_return false;
      }
      co_return co_await consume(nullptr);
    }
    co_return state_ == State::Complete;
  }

 private:
  enum class State { Unread, Complete, Broken };

  bool expects_continue() const {
    const auto expect = header_.get().find(http::field::expect);
    return expect != header_.get().end() &&
           ascii_equals_ignoring_case(expect->value(), "100-continue");
  }

  // Reads the whole body into `sink` (or nowhere), at most `limit_` bytes of it.
  asio::awaitable<bool> consume(std::string* sink) {
    state_ = State::Broken;
    if (header_.is_done()) {
      state_ = State::Complete;
      co_return true;
    }
    if (expects_continue()) {
      static constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
      stream_.expires_after(IDLE_TIMEOUT);
      auto [error, written] =
          co_await asio::async_write(stream_, asio::buffer(CONTINUE), USE_TUPLE);
      if (error) {
        co_return false;
      }
    }
    http::request_parser<http::buffer_body> parser(std::move(header_));
    std::string chunk(BODY_CHUNK, '\0');
    std::uint64_t total = 0;
    while (!parser.is_done()) {
      parser.get().body().data = chunk.data();
      parser.get().body().size = chunk.size();
      stream_.expires_after(IDLE_TIMEOUT);
      auto [error, read] = co_await http::async_read(stream_, buffer_, parser, USE_TUPLE);
      if (error == http::error::need_buffer) {
        error = {};
      }
      if (error) {
        co_return false;
      }
      const std::size_t got = chunk.size() - parser.get().body().size;
      if (got > limit_ - std::min(total, limit_)) {
        if (sink) {
          sink->append(chunk.data(), static_cast<std::size_t>(limit_ - total));
        }
        co_return false;
      }
      total += got;
      if (sink) {
        sink->append(chunk.data(), got);
      }
    }
    state_ = State::Complete;
    co_return true;
  }

  beast::tcp_stream& stream_;
  beast::flat_buffer& buffer_;
  HeaderParser& header_;
  std::uint64_t limit_;
  State state_ = State::Unread;
};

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

bool origin_refused(const RequestHeader& request) {
  const auto origin = request.find(http::field::origin);
  return origin != request.end() && !is_allowed_origin(origin->value());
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

asio::awaitable<bool> write_response(beast::tcp_stream& stream, Response& response,
                                     bool head_only) {
  stream.expires_after(IDLE_TIMEOUT);
  if (head_only) {
    // The length of the body that a GET would get, with no body.
    response.content_length(response.body().size());
    http::response<http::empty_body> head{std::move(response.base())};
    auto [error, written] = co_await http::async_write(stream, head, USE_TUPLE);
    co_return !error;
  }
  auto [error, written] = co_await http::async_write(stream, response, USE_TUPLE);
  co_return !error;
}

asio::awaitable<Response> run_handler(const Route& route, RequestContext& context) {
  try {
    co_return co_await route.handler(context);
  } catch (const std::exception&) {
  }
  co_return text_response(http::status::internal_server_error, "Internal Server Error");
}

bool is_parse_failure(const boost::system::error_code& error) {
  static const auto& http_category = http::make_error_code(http::error::bad_method).category();
  return error.category() == http_category && error != http::error::end_of_stream &&
         error != http::error::partial_message;
}

asio::awaitable<void> serve_connection(beast::tcp_stream stream,
                                       std::shared_ptr<const Router> router, std::uint16_t port) {
  beast::flat_buffer buffer;
  for (;;) {
    HeaderParser header;
    // The route decides the body limit once it is known; the header alone is limited by Beast.
    header.body_limit(boost::none);
    stream.expires_after(IDLE_TIMEOUT);
    auto [read_error, read] = co_await http::async_read_header(stream, buffer, header, USE_TUPLE);
    if (read_error) {
      if (is_parse_failure(read_error)) {
        Response refusal = text_response(http::status::bad_request, "Bad Request");
        refusal.keep_alive(false);
        if (co_await write_response(stream, refusal, false)) {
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
      if (co_await write_response(stream, refusal, head_only)) {
        co_await linger_close(stream);
      }
      co_return;
    }

    Response response;
    const Route* route = nullptr;
    RouteMatch match;
    if (request.method() == http::verb::options) {
      response = preflight_response(request);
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
      if (origin_refused(request)) {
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
    apply_cors(request, response);
    response.version(request.version());
    const bool keep_alive = body_finished && client_keep_alive;
    response.keep_alive(keep_alive);
    if (!co_await write_response(stream, response, head_only)) co_return;
    if (!keep_alive) {
      co_await linger_close(stream);
      co_return;
    }
  }
}

bool is_transient_accept_error(const boost::system::error_code& error) {
  return error == asio::error::connection_aborted || error == asio::error::no_descriptors ||
         error == asio::error::no_buffer_space || error == asio::error::no_memory ||
         error == asio::error::connection_reset || error == asio::error::interrupted ||
         error == asio::error::try_again;
}

// The accept loop. Every call on the acceptor (starting an accept, closing) is made under
// `mutex_`, so abort() may come from any thread and takes effect at once: the listener is
// closed when it returns, and a connection accepted before but not yet handed on is dropped.
class AcceptLoop final : public std::enable_shared_from_this<AcceptLoop> {
 public:
  AcceptLoop(Tcp::acceptor listener, std::shared_ptr<const Router> router, std::uint16_t port)
      : acceptor_(std::move(listener)),
        retry_timer_(acceptor_.get_executor()),
        router_(std::move(router)),
        port_(port) {}

  void start() {
    std::lock_guard lock(mutex_);
    // accept4 is called once the listener is readable; it must not block when another thread was
    // quicker.
    boost::system::error_code ignored;
    acceptor_.native_non_blocking(true, ignored);
    accept_next();
  }

  void close() {
    std::lock_guard lock(mutex_);
    if (closed_) {
      return;
    }
    closed_ = true;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    retry_timer_.cancel();
  }

 private:
  // Called with `mutex_` held.
  void accept_next() {
    if (closed_) {
      return;
    }
    acceptor_.async_wait(Tcp::acceptor::wait_read,
                         [self = shared_from_this()](const boost::system::error_code& error) {
                           self->on_readable(error);
                         });
  }

  // Connections are taken with accept4 rather than Asio's accept, so that they are close-on-exec
  // from the start: WebKit starts its web processes (the audience window's, for one) with the
  // program's open descriptors, and a connection held by one of them would stay open after the
  // server has closed its end, its viewer never told.
  void on_readable(boost::system::error_code error) {
    std::lock_guard lock(mutex_);
    if (closed_) {
      return;
    }
    int descriptor = -1;
    if (!error) {
      descriptor = ::accept4(acceptor_.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
      if (descriptor < 0) {
        const int failure = errno;
        if (failure == EAGAIN || failure == EWOULDBLOCK || failure == EINTR ||
            failure == ECONNABORTED) {
          // Nothing there after all, or a connection its client gave up already.
          accept_next();
          return;
        }
        error = boost::system::error_code(failure, boost::asio::error::get_system_category());
      }
    }
    if (error) {
      if (is_transient_accept_error(error)) {
        retry_timer_.expires_after(std::chrono::milliseconds(100));
        retry_timer_.async_wait([self = shared_from_this()](const boost::system::error_code&) {
          std::lock_guard lock(self->mutex_);
          self->accept_next();
        });
        return;
      }
      std::fprintf(stderr, "Server error: %s\n", error.message().c_str());
      closed_ = true;
      boost::system::error_code ignored;
      acceptor_.close(ignored);
      return;
    }
    Tcp::socket socket(asio::make_strand(acceptor_.get_executor()));
    boost::system::error_code ignored;
    socket.assign(acceptor_.local_endpoint(ignored).protocol(), descriptor, error);
    if (error) {
      ::close(descriptor);
      accept_next();
      return;
    }
    socket.set_option(Tcp::no_delay(true), ignored);
    const asio::any_io_executor executor = socket.get_executor();
    asio::co_spawn(
        executor, serve_connection(beast::tcp_stream(std::move(socket)), router_, port_),
        // A connection that fails ends alone; the server goes on.
        [](const std::exception_ptr& failure) { log_task_failure("HTTP connection", failure); });
    accept_next();
  }

  std::mutex mutex_;
  Tcp::acceptor acceptor_;
  asio::steady_timer retry_timer_;
  std::shared_ptr<const Router> router_;
  std::uint16_t port_;
  bool closed_ = false;
};

class HttpServerTask final : public ServerTask {
 public:
  explicit HttpServerTask(std::shared_ptr<AcceptLoop> loop) : loop_(std::move(loop)) {}
  ~HttpServerTask() override { loop_->close(); }
  void abort() override { loop_->close(); }

 private:
  std::shared_ptr<AcceptLoop> loop_;
};

}  // namespace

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

std::unique_ptr<ServerTask> start_http_server(Tcp::acceptor listener,
                                              std::shared_ptr<const Router> router) {
  boost::system::error_code error;
  const auto endpoint = listener.local_endpoint(error);
  const std::uint16_t port = error ? 0 : endpoint.port();
  auto loop = std::make_shared<AcceptLoop>(std::move(listener), std::move(router), port);
  loop->start();
  return std::make_unique<HttpServerTask>(std::move(loop));
}

}  // namespace tessavaron::server
