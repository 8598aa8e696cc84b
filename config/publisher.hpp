/*
 * Holds the publisher's fixed addresses as compile-time C strings: the website, the documentation,
 * the default release manifest, and the repository and raw-file addresses for the skill's manifest
 * and install script.
 */
#pragma once

// The publisher's addresses, compiled in. The front-end carries the same values in
// web/src/lib/settings.ts.

namespace tessavaron::config {

inline constexpr const char* WEBSITE_URL = "https://tessavaron.example";
inline constexpr const char* DOCS_URL = "https://tessavaron.example/docs";
// build_app_config makes this the updater's only endpoint. Only automation_update_manifest_url can
// offer a replacement, and only under automation.
inline constexpr const char* UPDATE_MANIFEST_URL =
    "https://download.tessavaron.example/latest.json";
inline constexpr const char* SKILL_REPO = "tessavaron/tessavaron";
inline constexpr const char* SKILL_REPO_URL =
    "https://code.tessavaron.example/tessavaron/tessavaron";
inline constexpr const char* SKILL_MANIFEST_URL =
    "https://code.tessavaron.example/tessavaron/tessavaron/raw/branch/main/.claude-plugin/"
    "plugin.json";
inline constexpr const char* SKILL_INSTALL_SCRIPT_URL =
    "https://code.tessavaron.example/tessavaron/tessavaron/raw/branch/main/remote-install.sh";

}  // namespace tessavaron::config
