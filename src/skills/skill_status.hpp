#pragma once

// Whether the product's agent skill is installed, and in which version, as the AI tools' own
// files in the home folder tell it. Only reads; missing or malformed files mean "not installed"
// (or installed without a known version), never an error.

#include <filesystem>
#include <optional>
#include <string>

#include "lib/json.hpp"
#include "lib/result.hpp"

namespace tessavaron::skills {

// The name the skill, its folders and its plugin identifier carry.
inline constexpr std::string_view SKILL_NAME = "tessavaron";

struct SkillInstallStatus {
  bool installed = false;
  std::optional<std::string> version;  // only ever set when installed
};

struct SkillStatus {
  SkillInstallStatus claude_code;   // installed as a Claude Code plugin
  SkillInstallStatus agent_skills;  // installed as a folder of files (Gemini CLI, Codex, ...)
};

// The "version" text of "{folder}/.claude-plugin/plugin.json", or nothing.
std::optional<std::string> read_plugin_version(const std::filesystem::path& folder);

SkillStatus skill_status_in(const std::filesystem::path& home);

// The status for the current user's home folder ("Could not determine home directory").
Result<SkillStatus> get_skill_status();

json::OrderedJson skill_status_json(const SkillStatus& status);

}  // namespace tessavaron::skills
