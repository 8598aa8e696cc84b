#include "server/routes/http_listener.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>

#include "lib/task_failure.hpp"
#include "server/routes/http_connection.hpp"

namespace tessavaron::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using Tcp = asio::ip::tcp;

bool is_transient_accept_error(const boost::system::error_code& error) {
  return error == asio::error::connection_aborted || error == asio::error::no_descriptors ||
         error == asio::error::no_buffer_space || error == asio::error::no_memory ||
         error == asio::error::connection_reset || error == asio::error::interrupted ||
         error == asio::error::try_again;
}

// The accept loop. Every call on the acceptor (starting an accept, closing) is made under
// `mutex_`, so abort() may come from any thread and takes effect at once: the listener is
// closed when it returns, and a connection accepted before but not yet handed on is dropped.
// `owners` absent: every connection is served.
class AcceptLoop final : public std::enable_shared_from_this<AcceptLoop> {
 public:
  AcceptLoop(Tcp::acceptor listener, std::shared_ptr<const Router> router, std::uint16_t port,
             std::optional<TcpSocketOwners> owners)
      : acceptor_(std::move(listener)),
        retry_timer_(acceptor_.get_executor()),
        router_(std::move(router)),
        port_(port),
        owners_(std::move(owners)) {
    boost::system::error_code ignored;
    local_ = acceptor_.local_endpoint(ignored);
  }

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
    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    if (!error) {
      descriptor = ::accept4(acceptor_.native_handle(), reinterpret_cast<sockaddr*>(&peer),
                             &peer_length, SOCK_CLOEXEC);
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
      log_server_error(error.message());
      closed_ = true;
      boost::system::error_code ignored;
      acceptor_.close(ignored);
      return;
    }
    if (!is_own_user(peer, peer_length)) {
      // Closed unread: another user's client gets no answer at all.
      ::close(descriptor);
      accept_next();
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

  // Whether the client's socket belongs to the server's user. The client's socket is the one
  // whose own local end is the peer's address and whose remote end is the listener's. A lookup
  // that fails (the kernel out of memory, say) refuses the connection: the client may try again.
  // So does a client that has closed its socket already: nobody holds it, whoever opened it.
  // Called with `mutex_` held; the kernel answers the lookup at once.
  bool is_own_user(const sockaddr_storage& peer, socklen_t length) {
    if (!owners_) {
      return true;
    }
    Tcp::endpoint client;
    if (length > client.capacity()) {
      return false;
    }
    std::memcpy(client.data(), &peer, length);
    client.resize(length);
    const auto record = owners_->find({client, local_});
    return record && *record && is_held_by(**record, owners_->listener_owner());
  }

  std::mutex mutex_;
  Tcp::acceptor acceptor_;
  Tcp::endpoint local_;
  asio::steady_timer retry_timer_;
  std::shared_ptr<const Router> router_;
  std::uint16_t port_;
  std::optional<TcpSocketOwners> owners_;
  bool closed_ = false;
};

class HttpServerTask final : public ServerTask {
 public:
  HttpServerTask(std::vector<std::shared_ptr<AcceptLoop>> loops, std::uint16_t port)
      : loops_(std::move(loops)), port_(port) {}
  // Closing takes the loop's mutex and cancels its retry timer, neither of which fails here.
  // NOLINTNEXTLINE(bugprone-exception-escape)
  ~HttpServerTask() override { abort(); }
  void abort() override {
    for (const auto& loop : loops_) {
      loop->close();
    }
  }
  std::uint16_t port() const override { return port_; }

 private:
  std::vector<std::shared_ptr<AcceptLoop>> loops_;
  std::uint16_t port_;
};

}  // namespace

std::unique_ptr<ServerTask> start_http_server(std::vector<Tcp::acceptor> listeners,
                                              const std::shared_ptr<const Router>& router,
                                              ServerState& state, const OwnerLookup& owners) {
  std::vector<std::shared_ptr<AcceptLoop>> loops;
  std::uint16_t served_port = 0;
  for (auto& listener : listeners) {
    boost::system::error_code error;
    const auto endpoint = listener.local_endpoint(error);
    const std::uint16_t port = error ? 0 : endpoint.port();
    if (served_port == 0) {
      served_port = port;  // the listeners share one port
    }
    // Each loop has a lookup of its own, so the loops never wait for each other.
    auto opened = owners(endpoint);
    std::optional<TcpSocketOwners> check;
    if (opened) {
      check = std::move(opened).value();
    } else if (state.take_owner_check_notice()) {
      std::fprintf(stderr,
                   "Cannot tell which user a connection comes from (%s); serving every local "
                   "connection\n",
                   opened.error().c_str());
    }
    loops.push_back(
        std::make_shared<AcceptLoop>(std::move(listener), router, port, std::move(check)));
  }
  for (const auto& loop : loops) {
    loop->start();
  }
  return std::make_unique<HttpServerTask>(std::move(loops), served_port);
}

std::unique_ptr<ServerTask> start_http_server(Tcp::acceptor listener,
                                              const std::shared_ptr<const Router>& router,
                                              ServerState& state, const OwnerLookup& owners) {
  std::vector<Tcp::acceptor> listeners;
  listeners.push_back(std::move(listener));
  return start_http_server(std::move(listeners), router, state, owners);
}

}  // namespace tessavaron::server
