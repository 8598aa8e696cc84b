#pragma once

// The publisher's addresses the native side reads, compiled in. The front-end's own are in
// web/src/lib/settings.ts.

namespace tessavaron::config {

inline constexpr const char* UPDATE_MANIFEST_URL =
    "https://download.tessavaron.example/latest.json";
inline constexpr const char* SKILL_MANIFEST_URL =
    "https://code.tessavaron.example/tessavaron/tessavaron/raw/branch/main/.claude-plugin/"
    "plugin.json";

}  // namespace tessavaron::config
