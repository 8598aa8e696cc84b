#include "lib/update/update_client.hpp"

#include <curl/curl.h>

#include <memory>

#include "lib/curl_sockets.hpp"
#include "lib/update/minisign.hpp"
#include "lib/update/release_manifest.hpp"
#include "lib/update/semver.hpp"

namespace tessavaron::update {
namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Transfer {
  std::string body;
  const DownloadProgress* progress = nullptr;
  CURL* handle = nullptr;
  bool started = false;
};

void announce_start(Transfer& transfer) {
  if (transfer.started || transfer.progress == nullptr) {
    return;
  }
  transfer.started = true;
  curl_off_t length = -1;
  std::optional<std::uint64_t> content_length;
  if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0) {
    content_length = static_cast<std::uint64_t>(length);
  }
  if (transfer.progress->started) {
    transfer.progress->started(content_length);
  }
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  announce_start(transfer);
  transfer.body.append(data, length);
  if (transfer.progress != nullptr && transfer.progress->chunk) {
    transfer.progress->chunk(length);
  }
  return length;
}

struct Answer {
  long status = 0;
  std::string body;
};

// One GET, redirects followed. Only a transport failure is an error; the caller judges the status.
Result<Answer> get(const std::string& url, const char* accept, const DownloadProgress* progress,
                   long total_timeout_seconds) {
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) {
    return fail("could not start an HTTP request");
  }
  Transfer transfer;
  transfer.progress = progress;
  transfer.handle = handle.get();
  std::unique_ptr<curl_slist, HeaderListDeleter> headers;
  if (accept != nullptr) {
    headers.reset(curl_slist_append(nullptr, (std::string("Accept: ") + accept).c_str()));
  }
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle.get(), CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle.get(), CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, total_timeout_seconds);
  // A stalled download gives up rather than hang the update for ever.
  curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(handle.get(), CURLOPT_USERAGENT, "tessavaron-updater");
  curl_easy_setopt(handle.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &transfer);
  open_sockets_close_on_exec(handle.get());
  if (headers) {
    curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers.get());
  }
  const CURLcode code = curl_easy_perform(handle.get());
  if (code != CURLE_OK) {
    return fail(error[0] != '\0' ? std::string(error) : curl_easy_strerror(code));
  }
  announce_start(transfer);  // an empty body has no chunk that would have announced it
  Answer answer;
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  answer.body = std::move(transfer.body);
  return answer;
}

}  // namespace

Result<std::optional<AvailableUpdate>> check_for_update(const UpdateSettings& settings) {
  TRY(current, parse_semver(settings.current_version));
  if (settings.endpoints.empty()) {
    return fail("the updater has no endpoints configured");
  }

  const EndpointValues values{settings.current_version, settings.target, settings.arch,
                              settings.bundle_type};
  std::string last_error;
  for (const auto& endpoint : settings.endpoints) {
    auto answer = get(expand_endpoint(endpoint, values), "application/json", nullptr, 60);
    if (!answer) {
      last_error = "Could not reach the update endpoint: " + answer.error();
      continue;
    }
    if (answer->status == 204) {
      return std::optional<AvailableUpdate>();
    }
    if (answer->status < 200 || answer->status > 299) {
      last_error = "The update endpoint answered with status " + std::to_string(answer->status);
      continue;
    }
    TRY(manifest, parse_release_manifest(answer->body));
    auto offered = parse_semver(manifest->version);
    if (!offered) {
      return fail("invalid release manifest: " + offered.error());
    }
    if (std::is_lteq(compare(*offered, *current))) {
      return std::optional<AvailableUpdate>();
    }
    TRY(entry, select_platform(*manifest, settings.target, settings.arch, settings.bundle_type));
    AvailableUpdate update;
    update.version = manifest->version;
    update.current_version = settings.current_version;
    update.date = manifest->pub_date;
    update.body = manifest->notes;
    update.download_url = entry->url;
    update.signature = entry->signature;
    return std::optional<AvailableUpdate>(std::move(update));
  }
  return fail(last_error);
}

Result<std::string> download_verified(const AvailableUpdate& update, const std::string& pubkey,
                                      const DownloadProgress& progress) {
  // The key is read first, so a broken key never costs a download.
  TRY(key, decode_public_key(pubkey));
  auto answer = get(update.download_url, nullptr, &progress, 0);
  if (!answer) {
    return fail("Failed to download the update: " + answer.error());
  }
  if (answer->status < 200 || answer->status > 299) {
    return fail("Failed to download the update: the server answered with status " +
                std::to_string(answer->status));
  }
  if (progress.finished) {
    progress.finished();
  }
  if (auto verified = verify_minisign(answer->body, update.signature, *key); !verified) {
    return fail("Failed to verify the update: " + verified.error());
  }
  return std::move(answer->body);
}

}  // namespace tessavaron::update
