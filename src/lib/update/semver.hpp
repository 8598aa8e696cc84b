#pragma once

// Semantic versions ("0.9.1", "1.0.0-beta.2+build.5"), compared by the rules of semantic
// versioning: numbers first, a pre-release sorts before its release, build data is ignored.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace tessavaron::update {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
  std::string build;
};

// A leading "v" is allowed, as release manifests often carry one.
Result<SemanticVersion> parse_semver(std::string_view text);

std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace tessavaron::update
