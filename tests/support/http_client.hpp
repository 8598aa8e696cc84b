#pragma once

// A small blocking HTTP/1.1 client for tests, over real loopback sockets. Every operation has a
// time limit on progress (each piece sent or read starts it again), so a server that hangs fails
// the test instead of freezing it, and a large transfer to a slow server is not cut short. Failures
// to connect, send or read throw std::runtime_error (gtest reports them as the test's failure).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessavaron::testing {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpReply {
  unsigned status = 0;
  std::vector<HttpHeader> headers;
  std::string body;

  // The first header of that name (ASCII case ignored), if any.
  std::optional<std::string> header(std::string_view name) const;
  bool has_header(std::string_view name) const { return header(name).has_value(); }
  // Whether the server announced that it closes the connection after this answer.
  bool closes() const;
};

struct HttpCall {
  std::string method = "GET";
  std::string target = "/";
  // Sent as given; a "Host" naming the server ("127.0.0.1:<port>") is added unless one is here.
  std::vector<HttpHeader> headers;
  std::string body;  // sent with Content-Length unless empty and the method is GET or HEAD
};

inline constexpr std::chrono::milliseconds DEFAULT_HTTP_TIMEOUT{10000};

// One keep-alive connection; calls go one after another on it.
class HttpClient {
 public:
  explicit HttpClient(std::uint16_t port, const std::string& address = "127.0.0.1",
                      std::chrono::milliseconds timeout = DEFAULT_HTTP_TIMEOUT);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpReply send(const HttpCall& call);
  HttpReply get(std::string target, std::vector<HttpHeader> headers = {});
  // Waits briefly for the server to close the connection: true when it did (the connection is
  // unusable afterwards either way).
  bool server_closed();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One call on a fresh connection.
HttpReply http_send(std::uint16_t port, const HttpCall& call);
HttpReply http_get(std::uint16_t port, std::string target, std::vector<HttpHeader> headers = {});

// Writes `bytes` as they are and returns everything the server sends until it closes the
// connection or `timeout` passes. For malformed requests and exact wire checks.
std::string raw_exchange(std::uint16_t port, std::string_view bytes,
                         std::chrono::milliseconds timeout = DEFAULT_HTTP_TIMEOUT);

// A multipart/form-data body.
struct FormPart {
  std::string name;
  std::optional<std::string> file_name;
  std::string content_type;  // none when empty
  std::string data;
};
struct MultipartBody {
  std::string content_type;  // "multipart/form-data; boundary=..."
  std::string body;
};
MultipartBody multipart_body(const std::vector<FormPart>& parts,
                             const std::string& boundary = "tessavaron-test-boundary-7f3a9c");

}  // namespace tessavaron::testing
