#include "lib/http_get.hpp"

#include <curl/curl.h>

#include <memory>
#include <string_view>

#include "lib/curl_sockets.hpp"
#include "lib/file_io.hpp"
#include "lib/http_text.hpp"
#include "lib/text.hpp"

namespace tessavaron {
namespace {

// libcurl wants its global set-up done once before the first handle; a function-local static
// makes that thread-safe without a lock of our own.
void ensure_curl_initialised() {
  static const bool initialised = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)initialised;
}

struct CurlHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;

bool is_error_status(long status) { return status >= 400 && status <= 599; }

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

struct Transfer {
  CURL* handle = nullptr;
  std::size_t max_bytes = 0;
  bool error_status_fails = true;
  const std::function<bool(const std::optional<std::string>&)>* accept_head = nullptr;
  HttpResponse response;
  bool stopped_on_error_status = false;
  // Streaming: the body goes to this descriptor rather than into `response.body`.
  int descriptor = -1;
  std::uint64_t size = 0;
  std::optional<std::string> write_error;
  const HttpBodyEvents* events = nullptr;
  bool started = false;
  // The head being received: its status, whether it names a redirect target, whether it ended.
  long head_status = 0;
  bool head_has_location = false;
  bool head_complete = false;

  // The final response's head has arrived: what fails from here on fails in the body. An
  // interim answer (100 Continue) and a redirect that is followed have another head after them.
  bool final_head_complete() const {
    bool redirect = head_status >= 300 && head_status <= 399 && head_has_location;
    bool interim = head_status >= 100 && head_status <= 199;
    return head_complete && !redirect && !interim;
  }
};

long parse_status_line(std::string_view line) {
  // "HTTP/1.1 200 OK"
  auto blank = line.find(' ');
  if (blank == std::string_view::npos) {
    return 0;
  }
  long status = 0;
  for (std::size_t i = blank + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    status = status * 10 + (line[i] - '0');
  }
  return status;
}

// Called once per header line of every response, redirects included; a status line starts a new
// response, so only the final response's headers survive.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t received = size * count;
  // Each line arrives with its line end.
  std::string_view line(data, received);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  if (line.starts_with("HTTP/")) {
    transfer.response.content_type.reset();
    transfer.head_status = parse_status_line(line);
    transfer.head_has_location = false;
    transfer.head_complete = false;
    return received;
  }
  if (trim_blanks(line).empty()) {
    transfer.head_complete = true;
    const bool fails_on_status =
        transfer.error_status_fails && is_error_status(transfer.head_status);
    if (transfer.accept_head != nullptr && transfer.final_head_complete() && !fails_on_status &&
        !(*transfer.accept_head)(transfer.response.content_type)) {
      transfer.response.head_refused = true;
      return 0;  // ends the transfer before its body
    }
    return received;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos &&
      ascii_equals_ignoring_case(line.substr(0, colon), "location")) {
    transfer.head_has_location = true;
  }
  if (colon != std::string_view::npos && !transfer.response.content_type &&
      ascii_equals_ignoring_case(line.substr(0, colon), "content-type")) {
    transfer.response.content_type = std::string(trim_blanks(line.substr(colon + 1)));
  }
  return received;
}

// The start event, once: with the final response's announced length, when known.
void announce_start(Transfer& transfer) {
  if (transfer.started) {
    return;
  }
  transfer.started = true;
  if (transfer.events == nullptr || !transfer.events->started) {
    return;
  }
  curl_off_t length = -1;
  std::optional<std::uint64_t> content_length;
  if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0) {
    content_length = static_cast<std::uint64_t>(length);
  }
  transfer.events->started(content_length);
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t length = size * count;
  long status = 0;
  curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
  if (transfer.error_status_fails && is_error_status(status)) {
    // The body of an error answer is of no use; stop reading it.
    transfer.stopped_on_error_status = true;
    return 0;
  }
  announce_start(transfer);
  if (transfer.descriptor >= 0 && transfer.size == 0) {
    // A file too large to take is refused before its first byte is written.
    curl_off_t announced = -1;
    if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
            CURLE_OK &&
        announced >= 0 && static_cast<std::uint64_t>(announced) > transfer.max_bytes) {
      transfer.response.truncated = true;
      return 0;
    }
  }
  const std::uint64_t kept =
      transfer.descriptor >= 0 ? transfer.size : transfer.response.body.size();
  const std::size_t room = static_cast<std::size_t>(transfer.max_bytes - kept);
  const bool cut = length > room;
  const std::string_view bytes(data, cut ? room : length);
  if (transfer.descriptor >= 0) {
    if (auto written = write_all_to(transfer.descriptor, bytes); !written) {
      transfer.write_error = written.error();
      return 0;
    }
    transfer.size += bytes.size();
  } else {
    transfer.response.body.append(bytes);
  }
  if (transfer.events != nullptr && transfer.events->chunk && !bytes.empty()) {
    transfer.events->chunk(bytes.size());
  }
  if (cut) {
    transfer.response.truncated = true;
    return 0;  // ends the transfer; the rest of the body is never read
  }
  return length;
}

// One GET with the options, the body going where `transfer` says.
Status perform(const std::string& url, const HttpGetOptions& options, Transfer& transfer,
               HttpFailureStage* failed_stage) {
  if (failed_stage != nullptr) {
    *failed_stage = HttpFailureStage::Request;
  }
  ensure_curl_initialised();
  CurlHandle handle(curl_easy_init());
  if (!handle) {
    return fail("could not create an HTTP client handle");
  }
  transfer.handle = handle.get();
  transfer.max_bytes = options.max_bytes;
  transfer.error_status_fails = options.error_status_fails;
  if (options.accept_head) {
    transfer.accept_head = &options.accept_head;
  }
  char error_buffer[CURL_ERROR_SIZE] = {};

  HeaderList headers;
  for (const auto& header : options.headers) {
    curl_slist* grown = curl_slist_append(headers.get(), header.c_str());
    if (grown == nullptr) {
      return fail("could not create an HTTP client handle");
    }
    (void)headers.release();
    headers.reset(grown);
  }

  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, options.max_redirects);
  // Only web addresses, also after a redirect: a server must not be able to send us to file://.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  if (options.connect_timeout) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connect_timeout->count()));
  }
  if (options.stall_timeout) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_timeout->count()));
  }
  if (options.user_agent) {
    curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent->c_str());
  }
  if (headers) {
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  }
  // Worker threads must not receive SIGALRM from the resolver's time-out.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  open_sockets_close_on_exec(h);

  CURLcode code = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.response.status);

  if (code == CURLE_WRITE_ERROR && transfer.response.head_refused) {
    return {};
  }
  bool cut_on_purpose = code == CURLE_WRITE_ERROR && transfer.response.truncated;
  if (transfer.stopped_on_error_status || (code == CURLE_OK && options.error_status_fails &&
                                           is_error_status(transfer.response.status))) {
    return fail("http status: " + std::to_string(transfer.response.status));
  }
  if (transfer.write_error) {
    if (failed_stage != nullptr) {
      *failed_stage = HttpFailureStage::Body;
    }
    return fail(*transfer.write_error);
  }
  if (code != CURLE_OK && !cut_on_purpose) {
    if (failed_stage != nullptr && transfer.final_head_complete()) {
      *failed_stage = HttpFailureStage::Body;
    }
    std::string cause =
        error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(code);
    return fail(std::move(cause));
  }
  announce_start(transfer);  // an empty body has no chunk that would have announced it
  return {};
}

}  // namespace

Result<HttpResponse> http_get(const std::string& url, const HttpGetOptions& options,
                              HttpFailureStage* failed_stage) {
  Transfer transfer;
  TRY(perform(url, options, transfer, failed_stage));
  return std::move(transfer.response);
}

Result<HttpResponse> http_get_or_explain(const std::string& url, const HttpGetOptions& options,
                                         std::string_view request_failed) {
  HttpFailureStage stage = HttpFailureStage::Request;
  auto response = http_get(url, options, &stage);
  if (!response) {
    if (stage == HttpFailureStage::Body) {
      return fail("Failed to read response: " + response.error());
    }
    return fail(std::string(request_failed) + response.error());
  }
  return response;
}

Result<HttpFileResponse> http_get_to_file(const std::string& url, int descriptor,
                                          const HttpGetOptions& options,
                                          const HttpBodyEvents& events,
                                          HttpFailureStage* failed_stage) {
  Transfer transfer;
  transfer.descriptor = descriptor;
  transfer.events = &events;
  TRY(perform(url, options, transfer, failed_stage));
  HttpFileResponse response;
  response.status = transfer.response.status;
  response.content_type = std::move(transfer.response.content_type);
  response.size = transfer.size;
  response.truncated = transfer.response.truncated;
  return response;
}

}  // namespace tessavaron
