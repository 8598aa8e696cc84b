/*
 * Asks the configured endpoints for a release manifest. When it offers a newer version, downloads
 * the platform's installer into a private temporary folder and verifies its minisign signature.
 * check_for_update produces the AvailableUpdate whose url and signature download_verified uses,
 * and both build their requests from the same options. VerifiedDownload owns the folder: its
 * destructor and its move assignment remove it, and a moved-from object holds empty paths and
 * removes nothing.
 */
#include "lib/update/update_client.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "lib/file_io.hpp"
#include "lib/http_get.hpp"
#include "lib/update/minisign.hpp"
#include "lib/update/release_manifest.hpp"
#include "lib/update/semver.hpp"

namespace tessavaron::update {
namespace {

// What the update component has always sent: its own name, and Accept for the manifest.
HttpGetOptions request_options(std::chrono::milliseconds total_timeout) {
  HttpGetOptions options;
  options.timeout = total_timeout;
  options.connect_timeout = std::chrono::seconds(30);
  // A stalled transfer gives up rather than hang the update for ever.
  options.stall_timeout = std::chrono::seconds(60);
  options.user_agent = "tessavaron-updater";
  // Statuses are judged here (204 is no update; the next endpoint is tried after a failure).
  options.error_status_fails = false;
  return options;
}

// A folder of the temporary folder only this user can enter, for one download.
Result<std::filesystem::path> make_private_folder() {
  std::error_code error;
  const auto temporary = std::filesystem::temp_directory_path(error);
  if (error) {
    return fail(system_error_text(error.value()));
  }
  // mkdtemp replaces the six X's in place and creates the folder with mode 0700, so the pattern
  // string becomes the folder's path.
  std::string pattern = (temporary / "tessavaron-update-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return fail(system_error_text(errno));
  }
  return std::filesystem::path(pattern);
}

void remove_folder(const std::filesystem::path& folder) {
  // Empty paths, which a moved-from VerifiedDownload holds, are skipped, and removal errors are
  // ignored.
  if (!folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

}  // namespace

VerifiedDownload::VerifiedDownload(VerifiedDownload&& other) noexcept
    : folder_(std::exchange(other.folder_, {})), file_(std::exchange(other.file_, {})) {}

VerifiedDownload& VerifiedDownload::operator=(VerifiedDownload&& other) noexcept {
  if (this != &other) {
    // The folder this object held is removed before it takes over the other's, so one object owns
    // each folder.
    remove_folder(folder_);
    folder_ = std::exchange(other.folder_, {});
    file_ = std::exchange(other.file_, {});
  }
  return *this;
}

VerifiedDownload::~VerifiedDownload() { remove_folder(folder_); }

Result<std::optional<AvailableUpdate>> check_for_update(const UpdateSettings& settings) {
  // The current version is parsed before any request, so a malformed one fails without touching
  // the network.
  const auto current = TRY(parse_semver(settings.current_version));
  if (settings.endpoints.empty()) {
    return fail("the updater has no endpoints configured");
  }

  const EndpointValues values{settings.current_version, settings.target, settings.arch,
                              settings.bundle_type};
  std::string last_error;
  for (const auto& endpoint : settings.endpoints) {
    HttpGetOptions options = request_options(std::chrono::seconds(60));
    options.headers = {"Accept: application/json"};
    auto answer = http_get(expand_endpoint(endpoint, values), options);
    // Transport failures and non-2xx statuses move on to the next endpoint. If every endpoint
    // fails, only the last such message is reported.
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
    // A 2xx answer whose manifest or version is invalid fails at once, without trying the other
    // endpoints.
    const auto manifest = TRY(parse_release_manifest(answer->body));
    auto offered = parse_semver(manifest.version);
    if (!offered) {
      return fail("invalid release manifest: " + offered.error());
    }
    // An equal or older offer counts as no update. Because compare ignores build data, "1.0.0+b2"
    // offered to 1.0.0 is no update either.
    if (std::is_lteq(compare(*offered, current))) {
      return std::optional<AvailableUpdate>();
    }
    auto entry =
        TRY(select_platform(manifest, settings.target, settings.arch, settings.bundle_type));
    AvailableUpdate update;
    update.version = manifest.version;
    update.current_version = settings.current_version;
    update.date = manifest.pub_date;
    update.body = manifest.notes;
    update.download_url = entry.url;
    update.signature = entry.signature;
    return std::optional<AvailableUpdate>(std::move(update));
  }
  return fail(last_error);
}

Result<VerifiedDownload> download_verified(const AvailableUpdate& update, const std::string& pubkey,
                                           const DownloadProgress& progress) {
  // The key is read first, so a broken key never costs a download.
  const auto key = TRY(decode_public_key(pubkey));
  auto folder = make_private_folder();
  if (!folder) {
    return fail("Failed to download the update: " + folder.error());
  }
  // Owns the folder from here on: every failure below removes it with what it holds.
  VerifiedDownload download(*folder, *folder / "download");
  // O_EXCL with mode 0600 makes a new file, readable and writable only by this user, in the folder
  // just created.
  const int fd = ::open(download.file().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return fail("Failed to download the update: " + system_error_text(errno));
  }
  HttpGetOptions options = request_options(UPDATE_DOWNLOAD_TIMEOUT);
  options.max_bytes = MAX_UPDATE_BYTES;
  HttpBodyEvents events{progress.started, progress.chunk};
  auto answer = http_get_to_file(update.download_url, fd, options, events);
  // The descriptor is closed before any result is checked, so no early return leaves it open.
  // errno is read right after the close so that no later call can change it, and a close failure
  // is reported only after the transfer's own errors.
  const bool closed = ::close(fd) == 0;
  const int close_error = errno;
  if (!answer) {
    return fail("Failed to download the update: " + answer.error());
  }
  if (answer->status < 200 || answer->status > 299) {
    return fail("Failed to download the update: the server answered with status " +
                std::to_string(answer->status));
  }
  if (answer->truncated) {
    // The shift turns bytes into MB: (512 << 20) >> 20 is 512.
    return fail("Failed to download the update: it is larger than " +
                std::to_string(MAX_UPDATE_BYTES >> 20) + " MB");
  }
  if (!closed) {
    return fail("Failed to download the update: " + system_error_text(close_error));
  }
  // finished is called only for a complete 2xx download, and before verification, which can still
  // fail.
  if (progress.finished) {
    progress.finished();
  }
  if (auto verified = verify_minisign_file(download.file(), update.signature, key); !verified) {
    return fail("Failed to verify the update: " + verified.error());
  }
  // Returning moves the object into the result, so the folder survives; every earlier return
  // destroys it and removes the folder.
  return download;
}

}  // namespace tessavaron::update
