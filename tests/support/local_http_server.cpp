#include "support/local_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/wait.hpp"

namespace tessavaron::testing {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

// Scans this process's open descriptors; getpeername fails on those that are not connected
// sockets, so only an IPv4 socket whose far end uses `port` is taken. The server's accepted
// sockets have the client's port as peer, so they do not match.
std::optional<int> wait_for_connection_to(std::uint16_t port) {
  std::optional<int> found;
  eventually([&] {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
      const int descriptor = std::stoi(entry.path().filename().string());
      sockaddr_in peer{};
      socklen_t length = sizeof peer;
      if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
          peer.sin_family == AF_INET && ntohs(peer.sin_port) == port) {
        found = descriptor;
        return true;
      }
    }
    return false;
  });
  return found;
}

struct LocalHttpServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;

  mutable std::mutex mutex;  // guards routes and log: the test thread writes, the server reads
  std::map<std::string, ScriptedResponse, std::less<>> routes;
  std::vector<RecordedRequest> log;

  // Example: with only "/a" scripted, "/a?x=1" misses the exact lookup and gets "/a"'s answer
  // through the path before '?'; "/b" gets the 404. The answer is returned as a copy.
  ScriptedResponse answer_for(const std::string& target) {
    std::lock_guard lock(mutex);
    if (auto exact = routes.find(target); exact != routes.end()) {
      return exact->second;
    }
    auto query = target.find('?');
    if (query != std::string::npos) {
      if (auto by_path = routes.find(target.substr(0, query)); by_path != routes.end()) {
        return by_path->second;
      }
    }
    ScriptedResponse missing;
    missing.status = 404;
    missing.reason = "Not Found";
    missing.body = "not found";
    return missing;
  }

  asio::awaitable<void> pause(std::chrono::milliseconds duration) {
    // A zero or negative duration continues at once without arming a timer.
    if (duration.count() <= 0) {
      co_return;
    }
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> request;
    // Only one request is read per connection; a connection whose request cannot be read is
    // dropped with no record and no answer.
    auto [read_error, read_bytes] =
        co_await http::async_read(socket, buffer, request, asio::as_tuple(asio::use_awaitable));
    if (read_error) {
      co_return;
    }

    RecordedRequest record;
    record.method = std::string(request.method_string());
    record.target = std::string(request.target());
    for (const auto& field : request) {
      record.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    {
      std::lock_guard lock(mutex);
      // Recorded before the scripted delay, so requests() already lists a request whose answer is
      // still held back.
      log.push_back(record);
    }

    ScriptedResponse answer = answer_for(record.target);
    co_await pause(answer.delay);

    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason + "\r\n";
    for (const auto& [name, value] : answer.headers) {
      head.append(name).append(": ").append(value).append("\r\n");
    }
    if (!answer.omit_content_length) {
      head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    }
    // Every connection ends after one answer, which is also how a body without Content-Length
    // ends.
    head += "Connection: close\r\n\r\n";
    auto [head_error, head_bytes] =
        co_await asio::async_write(socket, asio::buffer(head), asio::as_tuple(asio::use_awaitable));
    if (head_error) {
      co_return;
    }

    std::string_view body = answer.body;
    if (answer.stall_after_bytes) {
      // Example: a 10-byte body with stall_after_bytes 4 sends 4 bytes, waits `stall`, then passes
      // the other 6 on; a value past the body's end sends the whole body before the wait.
      std::size_t first = std::min(*answer.stall_after_bytes, body.size());
      auto [error, bytes] = co_await asio::async_write(socket, asio::buffer(body.substr(0, first)),
                                                       asio::as_tuple(asio::use_awaitable));
      if (error) {
        co_return;
      }
      body.remove_prefix(first);
      co_await pause(answer.stall);
    }
    if (answer.trickle_bytes) {
      // A piece size of zero is raised to 1. With 10 bytes left and pieces of 4: 4, pause, 4,
      // pause, then the final write sends the last 2 with no pause after it.
      const std::size_t piece = std::max<std::size_t>(1, *answer.trickle_bytes);
      while (body.size() > piece) {
        auto [error, bytes] = co_await asio::async_write(
            socket, asio::buffer(body.substr(0, piece)), asio::as_tuple(asio::use_awaitable));
        if (error) {
          co_return;
        }
        body.remove_prefix(piece);
        co_await pause(answer.trickle_every);
      }
    }
    auto [body_error, body_bytes] =
        co_await asio::async_write(socket, asio::buffer(body), asio::as_tuple(asio::use_awaitable));
    if (body_error) {
      co_return;
    }
    boost::system::error_code ignored;
    // Ending only the send side gives the client the end of the stream while this socket still
    // reads.
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    // Give the client time to read everything before the socket closes.
    std::array<char, 256> drain{};
    // Loops until a read fails, normally when the client closes; there is no time limit, so the
    // coroutine lasts until the client goes or the server stops.
    while (true) {
      auto [error, bytes] =
          co_await socket.async_read_some(asio::buffer(drain), asio::as_tuple(asio::use_awaitable));
      if (error) {
        break;
      }
    }
  }

  asio::awaitable<void> accept_loop() {
    while (true) {
      auto [error, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (error) {
        co_return;
      }
      // Detached, so connections are served concurrently and a slow answer does not hold up the
      // next accept.
      asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
  }
};

LocalHttpServer::LocalHttpServer() : impl_(std::make_unique<Impl>()) {
  // Port 0 makes the kernel pick a free port, read back into port_ after listen.
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  port_ = impl_->acceptor.local_endpoint().port();
  // Spawned before the thread starts, so io.run() has work from the start; the pending accept
  // keeps run() from returning until stop().
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  // The raw Impl pointer stays valid because the destructor joins this thread before impl_ is
  // released.
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

LocalHttpServer::~LocalHttpServer() {
  // stop() makes run() return without resuming pending coroutines; their sockets go when Impl and
  // its io_context are destroyed after the join.
  impl_->io.stop();
  impl_->thread.join();
}

void LocalHttpServer::on(std::string target, ScriptedResponse response) {
  std::lock_guard lock(impl_->mutex);
  // Replaces any earlier script for the same target.
  impl_->routes.insert_or_assign(std::move(target), std::move(response));
}

void LocalHttpServer::on(std::string target, int status, std::string body,
                         std::optional<std::string> content_type) {
  ScriptedResponse response;
  response.status = status;
  // The reason follows only the status: a 302 set here goes out as "OK", anything from 400 up as
  // "Error".
  response.reason = status < 400 ? "OK" : "Error";
  if (content_type) {
    response.headers.emplace_back("Content-Type", *content_type);
  }
  response.body = std::move(body);
  on(std::move(target), std::move(response));
}

void LocalHttpServer::redirect(std::string target, std::string location, int status) {
  ScriptedResponse response;
  response.status = status;
  // The reason is "Found" whatever the status, and the body is empty.
  response.reason = "Found";
  response.headers.emplace_back("Location", std::move(location));
  on(std::move(target), std::move(response));
}

std::string LocalHttpServer::url(std::string_view path) const {
  // The path is appended as it is, so it needs its own leading '/'.
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<RecordedRequest> LocalHttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

}  // namespace tessavaron::testing
