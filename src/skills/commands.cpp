/*
 * Registers the three skill commands; each body ignores its arguments and context, and turns a
 * status, a version text or the git check into JSON, while TRY hands any failed Result on as the
 * command's failure.
 */
#include "skills/commands.hpp"

#include "config/publisher.hpp"
#include "skills/git_check.hpp"
#include "skills/latest_version.hpp"
#include "skills/skill_status.hpp"

namespace tessavaron::skills {
namespace {

CommandResult get_skill_status_command(const Arguments&, const CommandContext&) {
  auto status = TRY(get_skill_status());
  return skill_status_json(status);
}

CommandResult get_latest_version_command(const Arguments&, const CommandContext&) {
  // The request uses latest_skill_version's default MANIFEST_REQUEST_TIMEOUT of 15 seconds.
  auto version = TRY(latest_skill_version(config::SKILL_MANIFEST_URL));
  return json::OrderedJson(std::move(version));
}

CommandResult check_git_available_command(const Arguments&, const CommandContext&) {
  return json::OrderedJson(check_git_available());
}

}  // namespace

std::vector<CommandSpec> skill_commands() {
  return {
      {"get_skill_status", CommandMode::Serial, get_skill_status_command},
      {"get_latest_version", CommandMode::Waiting, get_latest_version_command},
      {"check_git_available", CommandMode::Waiting, check_git_available_command},
  };
}

}  // namespace tessavaron::skills
