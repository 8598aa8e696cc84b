/*
 * Reads two kinds of files in the home folder: Claude Code's plugin registry, and the skill
 * folders of the other tools. read_tool_file turns any read or parse failure into nothing, so a
 * bad file leaves a status that is not installed, or installed without a version. skill_status_in
 * joins the two lookups, which do not depend on each other; get_skill_status first finds the home
 * folder, and skill_status_json renders each part as installed plus a version or null.
 */
#include "skills/skill_status.hpp"

#include <system_error>

#include "lib/data_dir.hpp"
#include "lib/file_io.hpp"
#include "skills/tool_json.hpp"

namespace tessavaron::skills {
namespace {

namespace fs = std::filesystem;

// Both a missing file and malformed JSON answer nothing, and the cause is dropped.
std::optional<json::Json> read_tool_file(const fs::path& path) {
  auto text = read_text_file(path);
  if (!text) {
    return std::nullopt;
  }
  auto value = parse_tool_json(*text);
  if (!value) {
    return std::nullopt;
  }
  return std::move(*value);
}

// Claude Code's plugin registry: "plugins" maps identifiers to lists of installation records.
SkillInstallStatus plugin_installation(const fs::path& home) {
  SkillInstallStatus status;
  const auto registry = read_tool_file(home / ".claude" / "plugins" / "installed_plugins.json");
  if (!registry || !registry->is_object()) {
    return status;
  }
  const auto plugins = registry->find("plugins");
  if (plugins == registry->end() || !plugins->is_object()) {
    return status;
  }
  // The object's keys come in ascending byte order, so the first match is the smallest key.
  for (auto it = plugins->begin(); it != plugins->end(); ++it) {
    // This is a substring match, so any identifier that holds SKILL_NAME anywhere counts, not only
    // an exact one.
    if (it.key().find(SKILL_NAME) == std::string::npos) {
      continue;
    }
    status.installed = true;
    // Only the first installation record is read, and a missing or empty list still counts as
    // installed, without a version.
    if (it.value().is_array() && !it.value().empty()) {
      const json::Json& record = it.value().front();
      if (auto version = text_member(record, "version")) {
        status.version = std::move(version);
      } else if (auto install_path = text_member(record, "installPath")) {
        status.version = read_plugin_version(*install_path);
      }
    }
    break;
  }
  return status;
}

// The first skill folder that exists decides, even when it has no manifest.
SkillInstallStatus folder_installation(const fs::path& home) {
  for (const char* tool : {".gemini", ".codex", ".agents"}) {
    const fs::path folder = home / tool / "skills" / SKILL_NAME;
    std::error_code error;
    // An error during the check counts as not existing, and the loop moves on to the next tool.
    if (fs::exists(folder, error)) {
      return SkillInstallStatus{true, read_plugin_version(folder)};
    }
  }
  return {};
}

json::OrderedJson install_status_json(const SkillInstallStatus& status) {
  json::OrderedJson object = json::OrderedJson::object();
  object["installed"] = status.installed;
  object["version"] =
      status.version ? json::OrderedJson(*status.version) : json::OrderedJson(nullptr);
  return object;
}

}  // namespace

std::optional<std::string> read_plugin_version(const fs::path& folder) {
  const auto manifest = read_tool_file(folder / ".claude-plugin" / "plugin.json");
  if (!manifest) {
    return std::nullopt;
  }
  return text_member(*manifest, "version");
}

SkillStatus skill_status_in(const fs::path& home) {
  return SkillStatus{plugin_installation(home), folder_installation(home)};
}

Result<SkillStatus> get_skill_status() {
  auto home = TRY(home_dir());
  return skill_status_in(home);
}

json::OrderedJson skill_status_json(const SkillStatus& status) {
  json::OrderedJson object = json::OrderedJson::object();
  object["claude_code"] = install_status_json(status.claude_code);
  object["agent_skills"] = install_status_json(status.agent_skills);
  return object;
}

}  // namespace tessavaron::skills
