#include "support/accept_loop.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <exception>
#include <utility>

namespace tessavaron::testing {

namespace asio = boost::asio;
using Tcp = asio::ip::tcp;

AcceptLoop::AcceptLoop(asio::io_context& io, Serve serve, SocketExecutor socket_executor)
    : io_(io),
      strand_(asio::make_strand(io)),
      acceptor_(strand_, Tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
      serve_(std::move(serve)),
      socket_executor_(std::move(socket_executor)) {
  port_ = acceptor_.local_endpoint().port();
  // The loop and stop() both run on the strand, so closing never races an accept that has just
  // completed.
  ended_ = asio::co_spawn(
      strand_,
      [this]() -> asio::awaitable<void> {
        for (;;) {
          const asio::any_io_executor executor =
              socket_executor_ ? socket_executor_() : asio::any_io_executor(asio::make_strand(io_));
          auto [error, socket] =
              co_await acceptor_.async_accept(executor, asio::as_tuple(asio::use_awaitable));
          if (error) {
            co_return;
          }
          serve_(std::move(socket));
        }
      },
      asio::use_future);
}

AcceptLoop::~AcceptLoop() {
  // A destructor must not throw; a loop that cannot be stopped cleanly ends the test run.
  try {
    stop();
  } catch (...) {
    std::terminate();
  }
}

void AcceptLoop::stop() {
  if (stopped_) {
    return;
  }
  stopped_ = true;
  asio::post(strand_, [this] {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
  });
  // The loop ends at its next completion, which the close above brings at once.
  ended_.wait();
}

}  // namespace tessavaron::testing
