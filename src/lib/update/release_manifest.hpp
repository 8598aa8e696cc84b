#pragma once

// The release manifest the publisher serves at the update endpoint, and the endpoint address's
// placeholders.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace tessavaron::update {

struct PlatformEntry {
  std::string url;
  std::string signature;  // base64 of the installer's minisign signature file
};

struct ReleaseManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::map<std::string, PlatformEntry> platforms;
  // The top-level `url` and `signature`, for every platform, when the manifest has no `platforms`.
  std::optional<PlatformEntry> any_platform;
};

Result<ReleaseManifest> parse_release_manifest(std::string_view text);

// The entry for "<target>-<arch>-<bundle_type>" when present, else "<target>-<arch>", else the
// top-level one.
Result<PlatformEntry> select_platform(const ReleaseManifest& manifest, std::string_view target,
                                      std::string_view arch, std::string_view bundle_type);

struct EndpointValues {
  std::string current_version;
  std::string target;
  std::string arch;
  std::string bundle_type;
};

// Replaces "{{current_version}}", "{{target}}", "{{arch}}" and "{{bundle_type}}", and their
// percent-encoded forms ("%7B%7Btarget%7D%7D"), in the address.
std::string expand_endpoint(std::string_view url, const EndpointValues& values);

}  // namespace tessavaron::update
