#pragma once

// A small blocking WebSocket client for tests, over loopback. Every wait is bounded: a call
// that times out reports it instead of hanging, and a read left pending by a time-out is picked
// up by the next receive, so no message is lost between calls.

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace tessavaron::testing {

// The limit of every wait for something that is to come: only a broken program reaches it, and
// an instrumented build on a loaded machine stays well within it.
inline constexpr std::chrono::milliseconds WS_WAIT_LIMIT = std::chrono::seconds(30);

struct WsConnectOptions {
  std::string host = "127.0.0.1";  // where to connect
  std::string host_header;         // Host header; empty means "127.0.0.1:<port>"
  std::string target = "/ws";
  std::optional<std::string> origin;  // Origin header, when set
  // A small receive buffer makes a client that stops reading stall the server's writes quickly.
  std::optional<int> receive_buffer_bytes;
  std::chrono::milliseconds timeout = WS_WAIT_LIMIT;
};

class WsClient {
 public:
  // Connects and upgrades. On a refused upgrade the error text holds the HTTP status
  // ("refused with status 403").
  static Result<std::unique_ptr<WsClient>> connect(std::uint16_t port,
                                                   WsConnectOptions options = {});
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  Status send_text(std::string_view text, std::chrono::milliseconds timeout = WS_WAIT_LIMIT);
  Status send_binary(std::string_view bytes, std::chrono::milliseconds timeout = WS_WAIT_LIMIT);
  Status ping(std::chrono::milliseconds timeout = WS_WAIT_LIMIT);

  // The next text message, or nullopt when none arrived in time or the connection ended.
  std::optional<std::string> receive(std::chrono::milliseconds timeout = WS_WAIT_LIMIT);
  // Every message that arrives within `quiet` of the previous one (or of the call).
  std::vector<std::string> receive_all(
      std::chrono::milliseconds quiet = std::chrono::milliseconds(200));
  // True once the server has ended the connection (close frame or end of stream) within the
  // time-out; messages that arrive before that are discarded.
  bool wait_closed(std::chrono::milliseconds timeout = WS_WAIT_LIMIT);
  bool closed() const { return closed_; }
  // The close code the server sent, if it sent one.
  std::optional<std::uint16_t> close_code() const;

  // Sends a close frame and waits (bounded) for the server's answer.
  void close();

 private:
  WsClient();
  void start_read();
  Status send_message(std::string_view payload, bool text, std::chrono::milliseconds timeout);
  Status run_write(const std::function<void(std::function<void(boost::system::error_code)>)>& start,
                   std::chrono::milliseconds timeout);

  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::beast::flat_buffer buffer_;
  bool read_pending_ = false;
  bool closed_ = false;
  std::deque<std::string> received_;
};

}  // namespace tessavaron::testing
