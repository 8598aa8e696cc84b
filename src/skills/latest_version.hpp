#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "lib/result.hpp"

namespace tessavaron::skills {

// The most of the published manifest's body that is read; a longer body is cut here.
inline constexpr std::size_t SKILL_MANIFEST_BODY_LIMIT = 1'000'000;

// Bounds the whole request: the command holds the main thread while it waits.
inline constexpr std::chrono::milliseconds MANIFEST_REQUEST_TIMEOUT{15'000};

// The "version" text of the published plugin manifest at `manifest_url` (the command passes the
// compiled-in SKILL_MANIFEST_URL; tests pass a local server's address).
Result<std::string> latest_skill_version(
    const std::string& manifest_url, std::chrono::milliseconds timeout = MANIFEST_REQUEST_TIMEOUT);

}  // namespace tessavaron::skills
