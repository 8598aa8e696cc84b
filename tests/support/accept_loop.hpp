#pragma once

// A test server's listener: accepts loopback connections on an io_context run by other threads
// and hands each socket on, until stop(). Everything the loop touches (the listener, the
// handler) lives in this object, and stop() closes the listener on the loop's own strand and
// waits until the loop has ended: the object, and whatever runs the io_context, may then go in
// any order without a completion still reading them.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <cstdint>
#include <functional>
#include <future>

namespace tessavaron::testing {

class AcceptLoop {
 public:
  // The executor each accepted socket gets (a strand of its own by default).
  using SocketExecutor = std::function<boost::asio::any_io_executor()>;
  using Serve = std::function<void(boost::asio::ip::tcp::socket)>;

  AcceptLoop(boost::asio::io_context& io, Serve serve, SocketExecutor socket_executor = {});
  ~AcceptLoop();
  AcceptLoop(const AcceptLoop&) = delete;
  AcceptLoop& operator=(const AcceptLoop&) = delete;

  std::uint16_t port() const { return port_; }
  // Closes the listener and returns once the loop has ended; later calls do nothing.
  void stop();

 private:
  boost::asio::io_context& io_;
  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
  boost::asio::ip::tcp::acceptor acceptor_;
  Serve serve_;
  SocketExecutor socket_executor_;
  std::uint16_t port_ = 0;
  std::future<void> ended_;
  bool stopped_ = false;
};

}  // namespace tessavaron::testing
