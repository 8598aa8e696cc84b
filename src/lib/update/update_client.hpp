#pragma once

// The update component's network half: asks the endpoints for the release manifest and downloads
// and verifies the offered program. Blocking; callers run it on the pool.

#include <cstdint>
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

// The downloaded bytes, only once their signature verifies against `pubkey`.
Result<std::string> download_verified(const AvailableUpdate& update, const std::string& pubkey,
                                      const DownloadProgress& progress);

}  // namespace tessavaron::update
