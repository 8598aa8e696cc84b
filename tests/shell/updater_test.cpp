// The update component's own rule over the command bridge: one download or install at a time,
// whichever page asks, against a real local release server.

#include "shell/components/updater.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "config/app_config.hpp"
#include "lib/json.hpp"
#include "lib/runtime.hpp"
#include "server/state.hpp"
#include "shell/components/events.hpp"
#include "shell/ipc_router.hpp"
#include "shell/lifecycle.hpp"
#include "shell/main_loop.hpp"
#include "support/builtins_test.hpp"
#include "support/local_http_server.hpp"

namespace tessavaron::shell {
namespace {

using namespace std::chrono_literals;

class Updater : public testing::BuiltinsTest {
 protected:
  Updater() : BuiltinsTest(2) {
    adopt_current_thread_as_main();
    auto config = config::build_app_config();
    EXPECT_TRUE(config.ok()) << config.error();
    config->updater.endpoints = {server_.url("/latest.json")};
    // The download stalls halfway for a while, so that it is under way when asked again.
    server_.on(
        "/latest.json", 200,
        R"({"version":"1.0.0","url":")" + server_.url("/download") + R"(","signature":"c2ln"})",
        "application/json");
    testing::ScriptedResponse slow;
    slow.body = std::string(4096, 'd');
    slow.stall_after_bytes = 100;
    slow.stall = 1500ms;
    server_.on("/download", slow);
    start_updater(*config);
  }

  // Sends the call; the reply lands in the answer once the main loop has run it.
  std::shared_ptr<std::optional<json::Json>> send(const std::string& cmd, const std::string& args) {
    auto answer = std::make_shared<std::optional<json::Json>>();
    router_.handle({"main", "tessavaron://localhost/"},
                   R"({"id":1,"cmd":")" + cmd + R"(","args":)" + args + "}",
                   [answer](const std::string& reply) { *answer = json::Json::parse(reply); });
    return answer;
  }
  // Runs the main loop until the answer is there (bounded).
  json::Json wait(const std::shared_ptr<std::optional<json::Json>>& answer) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!*answer && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(1ms);
    }
    return answer->value_or(json::Json("no answer"));
  }

  testing::LocalHttpServer server_;
};

TEST_F(Updater, RefusesASecondDownloadOrInstallWhileOneIsUnderWay) {
  const json::Json found = wait(send("plugin:updater|check", "{}"));
  ASSERT_TRUE(found.value("ok", false)) << found.dump();
  const std::string rid = "{\"rid\":" + std::to_string(found["value"]["rid"].get<int>()) + "}";

  auto first = send("plugin:updater|download_and_install", rid);
  for (const char* cmd : {"plugin:updater|download_and_install", "plugin:updater|download",
                          "plugin:updater|install"}) {
    const json::Json second = wait(send(cmd, rid));
    EXPECT_FALSE(second.value("ok", true)) << cmd;
    EXPECT_EQ(second.value("value", ""), "an update is already being downloaded or installed")
        << cmd;
  }
  EXPECT_FALSE(*first);

  // The first ends (its signature cannot verify); then a new attempt may start.
  const json::Json ended = wait(first);
  EXPECT_FALSE(ended.value("ok", true));
  EXPECT_TRUE(ended.value("value", "").starts_with("Failed to verify the update: "))
      << ended.dump();
  const json::Json again = wait(send("plugin:updater|download_and_install", rid));
  EXPECT_TRUE(again.value("value", "").starts_with("Failed to verify the update: "))
      << again.dump();
  EXPECT_EQ(server_.requests().size(), 3U);  // the manifest and two downloads
}

}  // namespace
}  // namespace tessavaron::shell
