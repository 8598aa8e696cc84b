/*
 * Implements the blocking test client. Each HttpClient owns a private io_context and beast
 * tcp_stream. Every connect, write and read is started asynchronously and then driven to its end
 * by Impl::run, which rearms the stream's deadline first. send serializes a request piece by
 * piece, then parses the reply piece by piece into an HttpReply. raw_exchange and multipart_body
 * work without an HttpClient.
 */
#include "support/http_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <functional>
#include <stdexcept>

namespace tessavaron::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Tcp = asio::ip::tcp;

// Folds only ASCII A–Z, so "HOST" matches "host" but other bytes must be identical; strings of
// different length never match.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

// Turns any failed asio or beast result into a std::runtime_error reading "what: " followed by the
// error's message.
void check(const boost::system::error_code& error, const char* what) {
  if (error) {
    throw std::runtime_error(std::string(what) + ": " + error.message());
  }
}

}  // namespace

std::optional<std::string> HttpReply::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (equal_ignoring_case(h.name, name)) {
      return h.value;
    }
  }
  return std::nullopt;
}

// Only a whole value of "close" (any case) counts; a list such as "keep-alive, close" does not
// match.
bool HttpReply::closes() const {
  const auto connection = header("connection");
  return connection && equal_ignoring_case(*connection, "close");
}

struct HttpClient::Impl {
  asio::io_context io;
  beast::tcp_stream stream{io};
  beast::flat_buffer buffer;
  std::uint16_t port;
  std::chrono::milliseconds timeout;

  // Runs one asynchronous operation to its end on the private io_context.
  template <class Start>
  boost::system::error_code run(Start&& start) {
    // Starts as would_block so that, if the handler never ran, the operation is still reported as
    // a failure rather than as success.
    boost::system::error_code result = asio::error::would_block;
    // Each operation gets a fresh deadline; when it passes, the stream is closed and the pending
    // operation completes with beast's timeout error.
    stream.expires_after(timeout);
    start([&result](const boost::system::error_code& error, auto&&...) { result = error; });
    // run() leaves the context stopped once it runs out of work; without restart every call after
    // the first would return at once with the operation still pending.
    io.restart();
    io.run();
    return result;
  }
};

HttpClient::HttpClient(std::uint16_t port, const std::string& address,
                       std::chrono::milliseconds timeout)
    : impl_(std::make_unique<Impl>()) {
  impl_->port = port;
  impl_->timeout = timeout;
  const Tcp::endpoint endpoint(asio::ip::make_address(address), port);
  check(impl_->run([&](auto handler) { impl_->stream.async_connect(endpoint, handler); }),
        "connect");
}

HttpClient::~HttpClient() = default;

HttpReply HttpClient::send(const HttpCall& call) {
  http::request<http::string_body> request;
  request.method_string(call.method);
  request.target(call.target);
  request.version(11);
  bool has_host = false;
  for (const auto& h : call.headers) {
    if (equal_ignoring_case(h.name, "host")) {
      has_host = true;
    }
    request.insert(h.name, h.value);
  }
  if (!has_host) {
    request.set(http::field::host, "127.0.0.1:" + std::to_string(impl_->port));
  }
  request.body() = call.body;
  // prepare_payload sets the length header from the body; it is skipped for bodiless GET and HEAD,
  // so those go out with no length header at all.
  if (!call.body.empty() || (call.method != "GET" && call.method != "HEAD")) {
    request.prepare_payload();
  }
  // The time limit is on progress: each piece sent or read starts it again, so a large body
  // through a slow (instrumented, loaded) server takes as long as it needs, and a server that
  // stops still fails the call.
  http::request_serializer<http::string_body> serializer(request);
  while (!serializer.is_done()) {
    check(impl_->run(
              [&](auto handler) { http::async_write_some(impl_->stream, serializer, handler); }),
          "write");
  }

  http::response_parser<http::string_body> parser;
  // Raised to 512 MiB so that large downloads in tests are not rejected by beast's smaller default
  // body limit.
  parser.body_limit(512ull * 1024 * 1024);
  if (call.method == "HEAD") {
    // A HEAD reply announces a Content-Length but carries no body; skip keeps the parser from
    // waiting for those bytes until the deadline.
    parser.skip(true);
  }
  // impl_->buffer outlives this call, so bytes read past this reply stay there for the next send
  // on the same connection.
  while (!parser.is_done()) {
    check(impl_->run([&](auto handler) {
      http::async_read_some(impl_->stream, impl_->buffer, parser, handler);
    }),
          "read");
  }
  const auto& response = parser.get();
  HttpReply reply;
  reply.status = response.result_int();
  for (const auto& field : response) {
    reply.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  }
  reply.body = response.body();
  return reply;
}

HttpReply HttpClient::get(std::string target, std::vector<HttpHeader> headers) {
  HttpCall call;
  call.target = std::move(target);
  call.headers = std::move(headers);
  return send(call);
}

bool HttpClient::server_closed() {
  char byte;
  std::size_t got = 0;
  const auto saved = impl_->timeout;
  impl_->timeout = std::chrono::milliseconds(300);
  const auto error = impl_->run([&](auto handler) {
    impl_->stream.async_read_some(
        asio::buffer(&byte, 1),
        [&got, handler](const boost::system::error_code& e, std::size_t n) mutable {
          got = n;
          handler(e);
        });
  });
  impl_->timeout = saved;
  if (error == beast::error::timeout) {
    // Nothing came and the connection is still there; the timeout closed our stream, though.
    return false;
  }
  // With no byte read, any other error (normally end of stream) means the server closed; a byte
  // that did arrive means it is still sending, so false.
  return got == 0;
}

HttpReply http_send(std::uint16_t port, const HttpCall& call) {
  HttpClient client(port);
  return client.send(call);
}

HttpReply http_get(std::uint16_t port, std::string target, std::vector<HttpHeader> headers) {
  HttpClient client(port);
  return client.get(std::move(target), std::move(headers));
}

std::string raw_exchange(std::uint16_t port, std::string_view bytes,
                         std::chrono::milliseconds timeout) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  // Unlike HttpClient, the deadline is set once here and covers the connect, the write and every
  // read together.
  stream.expires_after(timeout);
  boost::system::error_code error;
  stream.async_connect(Tcp::endpoint(asio::ip::address_v4::loopback(), port),
                       [&](const boost::system::error_code& e) { error = e; });
  io.run();
  check(error, "connect");
  std::string received;
  std::string chunk(std::size_t{64} * 1024, '\0');
  // Reads chunk after chunk until any error; the bytes of the final read are kept, and end of
  // stream or the deadline just ends the loop without throwing.
  std::function<void()> read_more = [&] {
    stream.async_read_some(asio::buffer(chunk),
                           [&](const boost::system::error_code& e, std::size_t n) {
                             received.append(chunk.data(), n);
                             if (!e) {
                               read_more();
                             }
                           });
  };
  // Write errors are ignored; the write and the read chain progress together in the io.run below,
  // and whatever arrived is returned.
  asio::async_write(stream, asio::buffer(bytes.data(), bytes.size()),
                    [&](const boost::system::error_code&, std::size_t) {});
  read_more();
  io.restart();
  io.run();
  return received;
}

// Example: one part with name "a" and data "x", boundary "b", gives --b CRLF, Content-Disposition:
// form-data; name="a" CRLF CRLF x CRLF, then --b-- CRLF; with no parts only the closing line
// remains. Names go in as given.
MultipartBody multipart_body(const std::vector<FormPart>& parts, const std::string& boundary) {
  MultipartBody out;
  out.content_type = "multipart/form-data; boundary=" + boundary;
  for (const auto& part : parts) {
    out.body += "--" + boundary + "\r\n";
    out.body += "Content-Disposition: form-data; name=\"" + part.name + "\"";
    if (part.file_name) {
      out.body += "; filename=\"" + *part.file_name + "\"";
    }
    out.body += "\r\n";
    if (!part.content_type.empty()) {
      out.body += "Content-Type: " + part.content_type + "\r\n";
    }
    out.body += "\r\n";
    out.body += part.data;
    out.body += "\r\n";
  }
  out.body += "--" + boundary + "--\r\n";
  return out;
}

}  // namespace tessavaron::testing
