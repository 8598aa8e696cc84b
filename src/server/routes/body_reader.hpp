#pragma once

// The body of the request being served, read through the connection's stream when the handler
// asks for it, and read past afterwards when the handler did not want it.
//
// Thread use: one connection's coroutine only.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <chrono>
#include <cstdint>
#include <string>

#include "server/routes/router.hpp"

namespace tessavaron::server {

// How long a connection may sit between requests, or stall inside one, before it is closed.
using Duration = std::chrono::steady_clock::duration;
inline constexpr Duration IDLE_TIMEOUT = std::chrono::seconds(60);
inline constexpr std::size_t BODY_CHUNK = 64ULL * 1024;

using HeaderParser = http::request_parser<http::empty_body>;

class ConnectionBody final : public BodySource {
 public:
  ConnectionBody(boost::beast::tcp_stream& stream, boost::beast::flat_buffer& buffer,
                 HeaderParser& header, std::uint64_t limit)
      : stream_(stream), buffer_(buffer), header_(header), limit_(limit) {}

  boost::asio::awaitable<BodyRead> read_body() override;

  // Reads and drops a short body that the handler did not want, so the connection can serve
  // the next request. False when the connection cannot go on: the body was too long or broken,
  // or it is long or of unknown length and unread (the answer must not wait for it), or the
  // client waits for a "100 Continue" that will not come.
  boost::asio::awaitable<bool> finish();

 private:
  enum class State { Unread, Complete, Broken };

  bool expects_continue() const;
  // Reads the whole body into `sink` (or nowhere), at most `limit_` bytes of it.
  boost::asio::awaitable<bool> consume(std::string* sink);

  boost::beast::tcp_stream& stream_;
  boost::beast::flat_buffer& buffer_;
  HeaderParser& header_;
  std::uint64_t limit_;
  State state_ = State::Unread;
};

}  // namespace tessavaron::server
