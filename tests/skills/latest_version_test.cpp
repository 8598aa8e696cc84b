// The published skill version, fetched from a local HTTP server.

#include "skills/latest_version.hpp"

#include <gtest/gtest.h>

#include "lib/command_bridge.hpp"
#include "support/local_http_server.hpp"

namespace tessavaron::skills {
namespace {

using testing::LocalHttpServer;
using testing::ScriptedResponse;

// Long enough for every server here that is meant to answer; the time-out test passes its own 300
// ms.
constexpr std::chrono::milliseconds TEST_TIMEOUT{5'000};

// Fetches the manifest at path on the given server with the chosen time-out.
Result<std::string> fetch(const LocalHttpServer& server, const std::string& path,
                          std::chrono::milliseconds timeout = TEST_TIMEOUT) {
  return latest_skill_version(server.url(path), timeout);
}

TEST(LatestSkillVersion, AnswersTheManifestsVersionText) {
  LocalHttpServer server;
  // The text/plain content type does not stop the version from being read.
  server.on("/plugin.json", 200, R"({"name":"tessavaron","version":"1.7.2","description":"x"})",
            "text/plain");
  // /moved redirects to /plugin.json; the redirect is followed and gives the same version.
  server.redirect("/moved", "/plugin.json");
  auto version = fetch(server, "/plugin.json");
  ASSERT_TRUE(version) << version.error();
  EXPECT_EQ(*version, "1.7.2");
  auto redirected = fetch(server, "/moved");
  ASSERT_TRUE(redirected) << redirected.error();
  EXPECT_EQ(*redirected, "1.7.2");
}

TEST(LatestSkillVersion, NamesEachFailure) {
  LocalHttpServer server;
  server.on("/number", 200, R"({"version":2})");
  server.on("/list", 200, R"(["1.0"])");
  server.on("/missing", 200, R"({"name":"tessavaron"})");
  server.on("/text", 200, "version 1.0");
  server.on("/empty", 200, "");
  server.on("/latin1", 200, "{\"version\":\"caf\xE9\"}");
  server.on("/gone", 404, "not here");
  server.on("/broken", 500, R"({"version":"1"})");
  // Each path with the start of its error: a version that is no string, a top level that is no
  // object and a missing field all read as not found; text that is no JSON, an empty body
  // included, fails to parse; a byte that is not UTF-8 fails the read; statuses 404 and 500 are
  // named, the unscripted path getting the server's 404.
  const std::pair<const char*, std::string> cases[] = {
      {"/number", "Version field not found"},
      {"/list", "Version field not found"},
      {"/missing", "Version field not found"},
      {"/text", "Failed to parse version info: "},
      {"/empty", "Failed to parse version info: "},
      {"/latin1", "Failed to read response: "},
      {"/gone", "Failed to check for updates: http status: 404"},
      {"/broken", "Failed to check for updates: http status: 500"},
      {"/unscripted", "Failed to check for updates: http status: 404"},
  };
  for (const auto& [path, error] : cases) {
    auto version = fetch(server, path);
    ASSERT_FALSE(version) << path;
    EXPECT_TRUE(version.error().starts_with(error)) << path << ": " << version.error();
  }
}

TEST(LatestSkillVersion, ReadsOnlyTheFirstMillionBytes) {
  LocalHttpServer server;
  // Only the first SKILL_MANIFEST_BODY_LIMIT bytes are parsed, so what lies at the cut decides
  // each case below.
  const std::string object = R"({"version":"3.0.0"})";
  // An object followed by white space past the limit: the cut falls in the white space.
  server.on("/padded", 200, object + std::string(2'000'000, ' ') + "garbage");
  // An object that the cut splits.
  server.on("/split", 200,
            R"({"padding":")" + std::string(1'000'000, 'x') + R"(","version":"3.0.0"})");
  // A two-byte character across the cut.
  server.on("/character", 200,
            object + std::string(SKILL_MANIFEST_BODY_LIMIT - object.size() - 1, ' ') + "\xC3\xA9");
  // Exactly the limit is read whole.
  server.on("/exact", 200, object + std::string(SKILL_MANIFEST_BODY_LIMIT - object.size(), '\n'));

  // The cut leaves the object and some spaces, which parse.
  auto padded = fetch(server, "/padded");
  ASSERT_TRUE(padded) << padded.error();
  EXPECT_EQ(*padded, "3.0.0");
  // The cut lands inside the padding string, so the object never closes.
  auto split = fetch(server, "/split");
  ASSERT_FALSE(split);
  EXPECT_TRUE(split.error().starts_with("Failed to parse version info: ")) << split.error();
  // The first byte of é is the last one read; half a character fails UTF-8 and so the read.
  auto character = fetch(server, "/character");
  ASSERT_FALSE(character);
  EXPECT_TRUE(character.error().starts_with("Failed to read response: ")) << character.error();
  // A body of exactly the limit is taken whole and parses.
  auto exact = fetch(server, "/exact");
  ASSERT_TRUE(exact) << exact.error();
}

TEST(LatestSkillVersion, AServerThatDoesNotAnswerIsCutOffByTheTimeOut) {
  LocalHttpServer server;
  ScriptedResponse silent;
  silent.body = R"({"version":"1"})";
  // Three seconds before any answer, against a 300 ms time-out: the failure comes while the
  // request waits.
  silent.delay = std::chrono::milliseconds(3'000);
  server.on("/silent", silent);
  ScriptedResponse stalled;
  stalled.body = R"({"version":"1.0.0"})";
  // The head and five body bytes arrive, then nothing for three seconds: the failure comes while
  // reading the body.
  stalled.stall_after_bytes = 5;
  stalled.stall = std::chrono::milliseconds(3'000);
  server.on("/stalled", stalled);

  auto silence = fetch(server, "/silent", std::chrono::milliseconds(300));
  ASSERT_FALSE(silence);
  EXPECT_TRUE(silence.error().starts_with("Failed to check for updates: ")) << silence.error();
  auto broken = fetch(server, "/stalled", std::chrono::milliseconds(300));
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("Failed to read response: ")) << broken.error();
}

TEST(LatestSkillVersion, NoServerAtTheAddress) {
  std::string url;
  {
    // Destroyed at the end of the block, so nothing listens at the address when it is fetched.
    LocalHttpServer closed;
    url = closed.url("/plugin.json");
  }
  auto version = latest_skill_version(url, TEST_TIMEOUT);
  ASSERT_FALSE(version);
  EXPECT_TRUE(version.error().starts_with("Failed to check for updates: ")) << version.error();
}

}  // namespace
}  // namespace tessavaron::skills
