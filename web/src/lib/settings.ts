// The publisher's addresses. The native side carries the same values in config/publisher.hpp;
// change both together.

export const WEBSITE_URL = "https://tessavaron.example";
export const DOCS_URL = "https://tessavaron.example/docs";
export const UPDATE_MANIFEST_URL = "https://download.tessavaron.example/latest.json";
export const SKILL_REPO = "tessavaron/tessavaron";
export const SKILL_REPO_URL = "https://code.tessavaron.example/tessavaron/tessavaron";
export const SKILL_MANIFEST_URL =
  "https://code.tessavaron.example/tessavaron/tessavaron/raw/branch/main/.claude-plugin/plugin.json";
export const SKILL_INSTALL_SCRIPT_URL =
  "https://code.tessavaron.example/tessavaron/tessavaron/raw/branch/main/remote-install.sh";
