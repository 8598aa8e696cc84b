#pragma once

// The update component's network half: asks the endpoints for the release manifest and downloads
// and verifies the offered program. Blocking; callers run it on the pool.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace tessavaron::update {

struct UpdateSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file
  std::string current_version;
  std::string target = "linux";
  std::string arch = "x86_64";
  std::string bundle_type;  // optional third part of the platform key
};

struct AvailableUpdate {
  std::string version;
  std::string current_version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  std::string download_url;
  std::string signature;
};

// GETs each endpoint in turn (Accept "application/json") until one answers. 204 or an offered
// version that is not newer means no update.
Result<std::optional<AvailableUpdate>> check_for_update(const UpdateSettings& settings);

struct DownloadProgress {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> chunk;
  std::function<void()> finished;
};

// The largest installer taken, and the longest a download may take in all.
inline constexpr std::uint64_t MAX_UPDATE_BYTES = std::uint64_t{512} << 20;
inline constexpr std::chrono::minutes UPDATE_DOWNLOAD_TIMEOUT{20};

// A downloaded installer whose signature has verified, in a private temporary folder (0700) of
// its own, which goes with the object. Only download_verified makes one: whatever is installed
// has been verified.
class VerifiedDownload {
 public:
  VerifiedDownload(VerifiedDownload&& other) noexcept;
  VerifiedDownload& operator=(VerifiedDownload&& other) noexcept;
  VerifiedDownload(const VerifiedDownload&) = delete;
  VerifiedDownload& operator=(const VerifiedDownload&) = delete;
  ~VerifiedDownload();

  const std::filesystem::path& file() const { return file_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  friend Result<VerifiedDownload> download_verified(const AvailableUpdate&, const std::string&,
                                                    const DownloadProgress&);
  VerifiedDownload(std::filesystem::path folder, std::filesystem::path file)
      : folder_(std::move(folder)), file_(std::move(file)) {}
  std::filesystem::path folder_;
  std::filesystem::path file_;
};

// Streams the installer to a private temporary file (at most MAX_UPDATE_BYTES, within
// UPDATE_DOWNLOAD_TIMEOUT) and answers it once its signature verifies against `pubkey`. On any
// failure nothing of the download is left.
Result<VerifiedDownload> download_verified(const AvailableUpdate& update, const std::string& pubkey,
                                           const DownloadProgress& progress);

}  // namespace tessavaron::update
