/*
 * Reads the request body in pieces of BODY_CHUNK bytes through a buffer_body parser built from the
 * header parser already filled for this request. The bytes go into a string for the handler
 * (read_body) or nowhere, to clear the connection for the next request (finish). Both paths go
 * through consume, which runs at most once: state_ leaves Unread for good, and later calls only
 * report Complete or Broken. The interim "100 Continue" is sent only when the body is actually
 * read.
 */
#include "server/routes/body_reader.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>

#include "lib/text.hpp"

namespace tessavaron::server {
namespace {
namespace asio = boost::asio;
// Errors come back as values beside the result instead of being thrown out of the coroutine.
constexpr auto USE_TUPLE = asio::as_tuple(asio::use_awaitable);
// An unread body up to this length is read past to keep the connection; a longer one closes it.
constexpr std::uint64_t DRAIN_LIMIT = 64ULL * 1024;
}  // namespace

asio::awaitable<BodyRead> ConnectionBody::read_body() {
  if (state_ != State::Unread) {
    // A second read gets no bytes, only whether the first one reached the end.
    co_return BodyRead{{}, state_ == State::Complete};
  }
  BodyRead result;
  result.complete = co_await consume(&result.bytes);
  co_return result;
}

asio::awaitable<bool> ConnectionBody::finish() {
  if (state_ == State::Unread) {
    if (header_.is_done()) {
      co_return true;
    }
    const auto length = header_.content_length();
    // No Content-Length (for example chunked) or one above 64 KiB is not waited for. A client
    // expecting "100 Continue" would never send the body unasked.
    if (expects_continue() || !length || *length > DRAIN_LIMIT) {
      co_return false;
    }
    // A null sink reads and drops the body but still counts it against limit_.
    co_return co_await consume(nullptr);
  }
  co_return state_ == State::Complete;
}

bool ConnectionBody::expects_continue() const {
  const auto expect = header_.get().find(http::field::expect);
  // The whole value must be "100-continue", letters in any case.
  return expect != header_.get().end() &&
         ascii_equals_ignoring_case(expect->value(), "100-continue");
}

asio::awaitable<bool> ConnectionBody::consume(std::string* sink) {
  // Set before any read so every early return leaves Broken. It also keeps later calls from
  // touching header_, which is moved from below.
  state_ = State::Broken;
  if (header_.is_done()) {
    state_ = State::Complete;
    co_return true;
  }
  if (expects_continue()) {
    static constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
    stream_.expires_after(IDLE_TIMEOUT);
    auto [error, written] = co_await asio::async_write(stream_, asio::buffer(CONTINUE), USE_TUPLE);
    if (error) {
      co_return false;
    }
  }
  // The header parser is moved into a body parser, so it carries on from where the header ended in
  // buffer_.
  http::request_parser<http::buffer_body> parser(std::move(header_));
  std::string chunk(BODY_CHUNK, '\0');
  std::uint64_t total = 0;
  while (!parser.is_done()) {
    parser.get().body().data = chunk.data();
    parser.get().body().size = chunk.size();
    stream_.expires_after(IDLE_TIMEOUT);
    auto [error, read] = co_await http::async_read(stream_, buffer_, parser, USE_TUPLE);
    // need_buffer only means the chunk is full; the loop empties it and reads on.
    if (error == http::error::need_buffer) {
      error = {};
    }
    if (error) {
      co_return false;
    }
    const std::size_t got = chunk.size() - parser.get().body().size;
    // min keeps the subtraction from wrapping. For example, with limit 100, total 90 and got 20:
    // 20 > 10, so only 10 more bytes are kept and the read fails.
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

}  // namespace tessavaron::server
