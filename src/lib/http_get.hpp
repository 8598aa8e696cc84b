#pragma once

// The blocking HTTP client: one GET over libcurl. Redirects are followed (at most
// `max_redirects`), the request carries no header of the application's own, a status from 400 to
// 599 is a failure ("http status: N"), the whole request is bounded by a time-out, and at most
// `max_bytes` of the body are read. Safe to call from any thread; each call has its own handle.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "lib/result.hpp"

namespace tessavaron {

struct HttpGetOptions {
  // Bounds the whole exchange (connect, redirects, body), so a server that never answers
  // cannot hold the caller indefinitely.
  std::chrono::milliseconds timeout{30'000};
  // Bytes of body kept; a longer body is cut here and the rest is not read.
  std::size_t max_bytes = 10'000'000;
  long max_redirects = 10;
};

struct HttpResponse {
  long status = 0;
  // The final response's first "Content-Type" header value as sent (surrounding blanks
  // trimmed); nullopt when the header is absent. Raw bytes: the caller decides what it accepts.
  std::optional<std::string> content_type;
  std::string body;
  // True when the body went on past `max_bytes` and was cut there.
  bool truncated = false;
};

// Where a failed request broke off: before the final response's head was complete (no answer,
// redirects, an error status) or while its body was being read.
enum class HttpFailureStage { Request, Body };

// Failure texts are libcurl's own description of the fault (resolution, connection, TLS,
// too many redirects, time-out) or "http status: N" for an error status. When `failed_stage` is
// given, a failure also says where it happened there.
Result<HttpResponse> http_get(const std::string& url, const HttpGetOptions& options = {},
                              HttpFailureStage* failed_stage = nullptr);

}  // namespace tessavaron
