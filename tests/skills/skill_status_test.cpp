// The agent-skill status read from the AI tools' files in a temporary home folder.

#include "skills/skill_status.hpp"

#include <gtest/gtest.h>

#include "lib/command_bridge.hpp"
#include "support/command_call.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::skills {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using testing::write_file;

// Each test gets a fresh temporary home; the helpers write the AI tools' files into it and read
// the status back.
class SkillStatusTest : public ::testing::Test {
 protected:
  // Writes the Claude Code plugin registry, replacing any earlier one, so a loop can try one text
  // after another.
  void registry(const std::string& text) const {
    write_file(home_.path() / ".claude/plugins/installed_plugins.json", text);
  }
  // version_json goes in as raw JSON, so a test can give a number instead of a string.
  void manifest(const fs::path& folder, const std::string& version_json) const {
    write_file(folder / ".claude-plugin/plugin.json",
               "{\"name\":\"tessavaron\",\"version\":" + version_json + "}");
  }
  // Both helpers read the home afresh on each call, so they see files written since.
  SkillInstallStatus claude() const { return skill_status_in(home_.path()).claude_code; }
  SkillInstallStatus folders() const { return skill_status_in(home_.path()).agent_skills; }

  TempHome home_;
};

// Compares one status with the expected values, naming the case on failure.
void expect_status(const SkillInstallStatus& status, bool installed,
                   const std::optional<std::string>& version, const std::string& what) {
  EXPECT_EQ(status.installed, installed) << what;
  EXPECT_EQ(status.version, version) << what;
}

// Through the command bridge the status is a compact JSON object, with null for an unknown
// version.
TEST_F(SkillStatusTest, NothingInstalledInAnEmptyHome) {
  const CommandReply reply = tessavaron::testing::call("get_skill_status");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(
      reply.json,
      R"({"claude_code":{"installed":false,"version":null},"agent_skills":{"installed":false,"version":null}})");
}

TEST_F(SkillStatusTest, ReadsThePluginRegistry) {
  const fs::path plugin = home_.path() / "plugin-folder";
  manifest(plugin, "\"2.0.0\"");
  struct Case {
    const char* what;
    std::string registry;
    bool installed;
    std::optional<std::string> version;
  };
  // Rules the cases show: a plugin key matches when it contains lower-case tessavaron, and of
  // several the first in byte order wins (a-tessavaron before tessavaron@z); a matching key alone
  // marks the plugin installed; the version comes from the first record only, from its version
  // string, else from the manifest under its installPath; a registry that is no valid UTF-8 JSON,
  // starts with a byte-order mark or has no plugins object reports nothing installed; a repeated
  // key takes its last value.
  const Case cases[] = {
      {"the record's version", R"({"plugins":{"tessavaron@market":[{"version":"1.4.0"}]}})", true,
       "1.4.0"},
      {"the first of two matching keys in byte order",
       R"({"plugins":{"tessavaron@z":[{"version":"2"}],"a-tessavaron":[{"version":"1"}]}})", true,
       "1"},
      {"another letter case does not count", R"({"plugins":{"Tessavaron@m":[{"version":"1"}]}})",
       false, std::nullopt},
      {"an empty list", R"({"plugins":{"tessavaron":[]}})", true, std::nullopt},
      {"not a list", R"({"plugins":{"tessavaron":{"version":"1"}}})", true, std::nullopt},
      {"a number version falls back to the installed manifest",
       R"({"plugins":{"tessavaron":[{"version":3,"installPath":")" + plugin.string() + R"("}]}})",
       true, "2.0.0"},
      {"installPath alone",
       R"({"plugins":{"tessavaron":[{"installPath":")" + plugin.string() + R"("}]}})", true,
       "2.0.0"},
      {"an installPath without a manifest",
       R"({"plugins":{"tessavaron":[{"installPath":")" + (home_.path() / "nowhere").string() +
           R"("}]}})",
       true, std::nullopt},
      {"only the first record counts",
       R"({"plugins":{"tessavaron":[{"scope":"user"},{"version":"9"}]}})", true, std::nullopt},
      {"a record that is no object", R"({"plugins":{"tessavaron":["1.0"]}})", true, std::nullopt},
      {"plugins as a list", R"({"plugins":[{"tessavaron":[{"version":"1"}]}]})", false,
       std::nullopt},
      {"no plugins", R"({"version":2})", false, std::nullopt},
      {"not JSON", "{", false, std::nullopt},
      {"a byte-order mark", "\xEF\xBB\xBF{\"plugins\":{\"tessavaron\":[]}}", false, std::nullopt},
      {"not UTF-8", "{\"plugins\":{\"tessavaron\":[]},\"x\":\"\xFF\"}", false, std::nullopt},
      {"a key twice is no error here",
       R"({"plugins":{},"plugins":{"tessavaron":[{"version":"5"}]}})", true, "5"},
  };
  // Each case replaces the registry file; the manifest in plugin-folder stays throughout.
  for (const auto& c : cases) {
    registry(c.registry);
    expect_status(claude(), c.installed, c.version, c.what);
  }
}

TEST_F(SkillStatusTest, TheFirstExistingSkillFolderDecides) {
  expect_status(folders(), false, std::nullopt, "no folder");

  const fs::path agents = home_.path() / ".agents/skills/tessavaron";
  manifest(agents, "\"0.3.0\"");
  expect_status(folders(), true, "0.3.0", ".agents alone");

  // Once .codex/skills/tessavaron exists it is taken ahead of .agents, and an empty folder there
  // gives installed with no version.
  const fs::path codex = home_.path() / ".codex/skills/tessavaron";
  fs::create_directories(codex);
  expect_status(folders(), true, std::nullopt, ".codex comes first, even without a manifest");

  // A plain file at the .gemini path leaves the answer installed with no version.
  write_file(home_.path() / ".gemini/skills/tessavaron", "a file counts too");
  expect_status(folders(), true, std::nullopt, ".gemini as a file");

  fs::remove(home_.path() / ".gemini/skills/tessavaron");
  // A manifest version that is a number gives no version; a string gives it.
  manifest(codex, "1");
  expect_status(folders(), true, std::nullopt, "a version that is no text");
  manifest(codex, "\"1.1\"");
  expect_status(folders(), true, "1.1", ".codex manifest");
}

// A registry whose top level is a list gives nothing for Claude Code, yet the skill folders are
// still read and reported.
TEST_F(SkillStatusTest, ABrokenRegistryLeavesTheFolderStatusReported) {
  registry("[]");
  manifest(home_.path() / ".gemini/skills/tessavaron", "\"4.2\"");
  const SkillStatus status = skill_status_in(home_.path());
  expect_status(status.claude_code, false, std::nullopt, "registry");
  expect_status(status.agent_skills, true, "4.2", "folders");
  EXPECT_EQ(
      json::write_compact(skill_status_json(status)),
      R"({"claude_code":{"installed":false,"version":null},"agent_skills":{"installed":true,"version":"4.2"}})");
}

}  // namespace
}  // namespace tessavaron::skills
