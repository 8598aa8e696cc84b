/*
 * Runs one Beast WebSocket stream on a private io_context that runs only inside each call, so the
 * work underneath is asynchronous but every call blocks until completion or a deadline. connect
 * opens the socket, then runs a TCP connect and an upgrade handshake, each under the options'
 * timeout. Reads go through start_read, which keeps at most one async_read outstanding and queues
 * text messages in received_. receive and wait_closed pump the context until that queue fills or
 * closed_ is set. All writes share run_write's done-flag-and-deadline loop.
 */
#include "support/ws_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

namespace tessavaron::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Tcp = asio::ip::tcp;

WsClient::WsClient() : ws_(io_) {}

WsClient::~WsClient() {
  boost::system::error_code ignored;
  // Closing the socket makes any outstanding read or write complete with an error, so handlers
  // that capture this can still run here.
  beast::get_lowest_layer(ws_).socket().close(ignored);
  // Running the last handlers only lets the close finish; a client being torn down has nobody to
  // tell if one of them throws.
  try {
    // restart is required because run_for leaves the context stopped once it runs out of work.
    io_.restart();
    io_.run_for(std::chrono::milliseconds(100));
  } catch (...) {
  }
}

Result<std::unique_ptr<WsClient>> WsClient::connect(std::uint16_t port, WsConnectOptions options) {
  std::unique_ptr<WsClient> client(new WsClient());
  auto& socket = beast::get_lowest_layer(client->ws_).socket();
  boost::system::error_code error;
  // The error_code overload of make_address sets error for an unparsable host instead of throwing.
  const Tcp::endpoint endpoint(asio::ip::make_address(options.host, error), port);
  if (error) {
    return fail("bad address: " + error.message());
  }
  socket.open(endpoint.protocol(), error);
  if (error) {
    return fail("open: " + error.message());
  }
  // The option is set after open and before connect, so it is in place for the connection that
  // follows.
  if (options.receive_buffer_bytes) {
    socket.set_option(asio::socket_base::receive_buffer_size(*options.receive_buffer_bytes), error);
  }

  bool done = false;
  beast::get_lowest_layer(client->ws_).async_connect(endpoint, [&](boost::system::error_code ec) {
    error = ec;
    done = true;
  });
  // run_for returns early as soon as the context has no work left, that is, when the connect
  // handler has run.
  client->io_.run_for(options.timeout);
  if (!done) {
    return fail("connect timed out");
  }
  if (error) {
    return fail("connect: " + error.message());
  }

  if (options.origin) {
    client->ws_.set_option(websocket::stream_base::decorator(
        [origin = *options.origin](websocket::request_type& request) {
          request.set(beast::http::field::origin, origin);
        }));
  }
  // Incoming messages are capped at 64 << 20 bytes, which is 64 MiB.
  client->ws_.read_message_max(std::size_t{64} << 20);
  const std::string host =
      options.host_header.empty() ? "127.0.0.1:" + std::to_string(port) : options.host_header;
  websocket::response_type response;
  done = false;
  client->ws_.async_handshake(response, host, options.target, [&](boost::system::error_code ec) {
    error = ec;
    done = true;
  });
  client->io_.restart();
  client->io_.run_for(options.timeout);
  if (!done) {
    return fail("handshake timed out");
  }
  if (error) {
    // A parsed response other than 101 means the server answered the upgrade with an HTTP status,
    // so 403 gives "refused with status 403". A result_int of 0 means no response was read, so
    // Beast's own error text is reported instead.
    if (response.result_int() != 0 &&
        response.result() != beast::http::status::switching_protocols) {
      return fail("refused with status " + std::to_string(response.result_int()));
    }
    return fail("handshake: " + error.message());
  }
  return client;
}

void WsClient::start_read() {
  // Only one async_read may be outstanding on the stream, so a read left pending by an earlier
  // timeout is reused instead of being started again. After closed_ is set, no read is started.
  if (read_pending_ || closed_) {
    return;
  }
  read_pending_ = true;
  ws_.async_read(buffer_, [this](boost::system::error_code error, std::size_t) {
    read_pending_ = false;
    if (error) {
      closed_ = true;
      return;
    }
    // Binary messages are read and dropped; only text messages reach received_.
    if (ws_.got_text()) {
      received_.push_back(beast::buffers_to_string(buffer_.data()));
    }
    buffer_.consume(buffer_.size());
  });
}

std::optional<std::string> WsClient::receive(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // This is a loop because a completed read may have carried a binary message, which leaves
  // received_ still empty.
  while (received_.empty() && !closed_) {
    start_read();
    io_.restart();
    io_.run_until(deadline);  // returns early only when the read completed
    if (std::chrono::steady_clock::now() >= deadline) {
      break;
    }
  }
  // Queued messages are returned even after closed_ is set, so text that arrived before the close
  // is not lost.
  if (received_.empty()) {
    return std::nullopt;
  }
  std::string text = std::move(received_.front());
  received_.pop_front();
  return text;
}

std::vector<std::string> WsClient::receive_all(std::chrono::milliseconds quiet) {
  std::vector<std::string> texts;
  // Each receive starts a fresh quiet window. With the default of 200 ms, messages arriving 150 ms
  // apart are all collected, and the call returns 200 ms after the last one.
  while (auto text = receive(quiet)) {
    texts.push_back(std::move(*text));
  }
  return texts;
}

bool WsClient::wait_closed(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!closed_ && std::chrono::steady_clock::now() < deadline) {
    // Clearing before each read keeps discarded messages from piling up during the wait.
    received_.clear();
    start_read();
    io_.restart();
    io_.run_until(deadline);
  }
  received_.clear();
  return closed_;
}

std::optional<std::uint16_t> WsClient::close_code() const {
  const auto& reason = ws_.reason();
  // Beast records the reason from the peer's close frame; close_code::none means no close frame
  // carried a code.
  if (reason.code == websocket::close_code::none) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(reason.code);
}

Status WsClient::run_write(
    const std::function<void(std::function<void(boost::system::error_code)>)>& start,
    std::chrono::milliseconds timeout) {
  // start receives a completion callback that sets done and error, and it must begin exactly one
  // operation on ws_. The context is then pumped until that callback fires or the timeout passes.
  bool done = false;
  boost::system::error_code error;
  start([&](boost::system::error_code ec) {
    error = ec;
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done && std::chrono::steady_clock::now() < deadline) {
    io_.restart();
    io_.run_until(deadline);
  }
  if (!done) {
    return fail("write timed out");
  }
  if (error) {
    return fail(error.message());
  }
  return {};
}

Status WsClient::send_message(std::string_view payload, bool text,
                              std::chrono::milliseconds timeout) {
  // asio::buffer does not own memory, so the payload is copied into a local that lives until
  // run_write returns.
  std::string copy(payload);
  return run_write(
      [&](auto done) {
        // The frame type is set for each message because text and binary sends share the one
        // stream.
        ws_.text(text);
        ws_.async_write(asio::buffer(copy),
                        [done](boost::system::error_code ec, std::size_t) { done(ec); });
      },
      timeout);
}

Status WsClient::send_text(std::string_view text, std::chrono::milliseconds timeout) {
  return send_message(text, true, timeout);
}

Status WsClient::send_binary(std::string_view bytes, std::chrono::milliseconds timeout) {
  return send_message(bytes, false, timeout);
}

Status WsClient::ping(std::chrono::milliseconds timeout) {
  // The ping carries an empty payload.
  return run_write([&](auto done) { ws_.async_ping({}, done); }, timeout);
}

void WsClient::close() {
  if (closed_) {
    return;
  }
  (void)run_write([&](auto done) { ws_.async_close(websocket::close_code::normal, done); },
                  std::chrono::seconds(2));
  // The server's close answer is only seen through a read, so wait_closed keeps reading until the
  // stream reports the end.
  wait_closed(std::chrono::seconds(2));
}

}  // namespace tessavaron::testing
