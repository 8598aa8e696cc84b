#pragma once

// A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests of HTTP clients. Answers are
// scripted per request target: status, headers and body as given (nothing is added but
// "Content-Length" unless the script sets it, and "Connection: close"), redirects, and slow
// answers that stall before the response or in the middle of the body, or trickle it. Every
// request is recorded. It runs on a thread of its own and stops, dropping every connection, when
// destroyed.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessavaron::testing {

struct ScriptedResponse {
  int status = 200;
  std::string reason = "OK";
  // Sent in this order, exactly as given.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Waits this long before sending anything.
  std::chrono::milliseconds delay{0};
  // When set: sends the head and the first `stall_after_bytes` of the body, then waits `stall`
  // before the rest (the announced Content-Length stays that of the whole body).
  std::optional<std::size_t> stall_after_bytes;
  std::chrono::milliseconds stall{0};
  // When set: sends the body this many bytes at a time, one piece every `trickle_every` (a slow
  // line, or a server that keeps a client waiting on purpose).
  std::optional<std::size_t> trickle_bytes;
  std::chrono::milliseconds trickle_every{1000};
  // Leaves out the Content-Length header; the body then ends when the connection closes.
  bool omit_content_length = false;
};

struct RecordedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
};

// The descriptor of this process's connection to `port` on 127.0.0.1 (a client's socket while its
// transfer with a LocalHttpServer is under way), once there is one; nullopt if none comes within
// the bounded wait of support/wait.hpp.
std::optional<int> wait_for_connection_to(std::uint16_t port);

class LocalHttpServer {
 public:
  LocalHttpServer();
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // Scripts the answer for a request target. A target with a query ("/a?x=1") matches only
  // that exact text; one without matches its path with any query. Unscripted targets get 404.
  void on(std::string target, ScriptedResponse response);
  // Shorthand: an answer of `status` with the body and, when given, a Content-Type.
  void on(std::string target, int status, std::string body,
          std::optional<std::string> content_type = std::nullopt);
  // A redirect (302 by default) to `location`, which may be a path or a whole URL.
  void redirect(std::string target, std::string location, int status = 302);

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by the path.
  std::string url(std::string_view path) const;

  std::vector<RecordedRequest> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace tessavaron::testing
