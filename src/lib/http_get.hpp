#pragma once

// The blocking HTTP client: one GET over libcurl. Redirects are followed (at most
// `max_redirects`), the request carries no header of the application's own, a status from 400 to
// 599 is a failure ("http status: N"), the whole request is bounded by a time-out, and at most
// `max_bytes` of the body are read, into memory or into a file. Safe to call from any thread;
// each call has its own handle.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace tessavaron {

struct HttpGetOptions {
  // Bounds the whole exchange (connect, redirects, body), so a server that never answers
  // cannot hold the caller indefinitely.
  std::chrono::milliseconds timeout{30'000};
  // Bytes of body kept; a longer body is cut here and the rest is not read.
  std::size_t max_bytes = 10'000'000;
  long max_redirects = 10;
  // Only for callers whose peer expects them (the update component's "Accept"); the deck
  // download and the skill manifest send none. Each is one "Name: value" line.
  std::vector<std::string> headers;
  std::optional<std::string> user_agent;
  // When set, the time the connection may take to be made.
  std::optional<std::chrono::milliseconds> connect_timeout;
  // When set, a transfer that receives nothing for this long gives up.
  std::optional<std::chrono::seconds> stall_timeout;
  // False for callers that judge the status themselves: an error status is then answered like
  // any other, its body read.
  bool error_status_fails = true;
  // When set, asked once about the final response's head, with its content type as
  // HttpResponse holds it, before any of its body is read (an error status that fails the request
  // is not asked about). False ends the request there: it is answered with `head_refused` set and
  // no body.
  std::function<bool(const std::optional<std::string>& content_type)> accept_head;
};

// What a streamed GET reports while the body arrives. Both may be left empty.
struct HttpBodyEvents {
  // Once, before the first chunk (for an empty body, at its end): the announced length of the
  // final response's body, when the server gave one.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  // For each chunk received, its length in bytes.
  std::function<void(std::size_t chunk_length)> chunk;
};

struct HttpResponse {
  long status = 0;
  // The final response's first "Content-Type" header value as sent (surrounding blanks
  // trimmed); nullopt when the header is absent. Raw bytes: the caller decides what it accepts.
  std::optional<std::string> content_type;
  std::string body;
  // True when the body went on past `max_bytes` and was cut there.
  bool truncated = false;
  // True when `accept_head` refused the head; nothing of the body was read.
  bool head_refused = false;
};

// Where a failed request broke off: before the final response's head was complete (no answer,
// redirects, an error status) or while its body was being read.
enum class HttpFailureStage { Request, Body };

// Failure texts are libcurl's own description of the fault (resolution, connection, TLS,
// too many redirects, time-out) or "http status: N" for an error status. When `failed_stage` is
// given, a failure also says where it happened there.
Result<HttpResponse> http_get(const std::string& url, const HttpGetOptions& options = {},
                              HttpFailureStage* failed_stage = nullptr);

// http_get with its failure put the way a command answers it: "Failed to read response: " and the
// error for one while the body was read, `request_failed` and the error for one before.
Result<HttpResponse> http_get_or_explain(const std::string& url, const HttpGetOptions& options,
                                         std::string_view request_failed);

struct HttpFileResponse {
  long status = 0;
  std::optional<std::string> content_type;
  // Bytes of body written.
  std::uint64_t size = 0;
  // True when the body went on past `max_bytes` (or announced more than that) and was cut: the
  // file then holds no more than `max_bytes`.
  bool truncated = false;
};

// http_get for bodies too large to hold: the body is written to `descriptor` as it arrives, in
// order, and never kept in memory. A failed write to the descriptor fails the request with the
// system's text.
Result<HttpFileResponse> http_get_to_file(const std::string& url, int descriptor,
                                          const HttpGetOptions& options = {},
                                          const HttpBodyEvents& events = {},
                                          HttpFailureStage* failed_stage = nullptr);

}  // namespace tessavaron
