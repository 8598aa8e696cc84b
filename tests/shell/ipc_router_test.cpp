/*
 * Drives IpcRouter with whole message texts. Each message is checked for form, for the caller's
 * window label and page origin, and for the window's grants. It then goes to a built-in handler or
 * to the program's command bridge, and the answer comes back as one envelope text holding the
 * call's id, ok and value. The fixture runs work "posted to main" at once and gives grants only to
 * the main window's label. A last test fixes the program's command table: the names it holds and
 * the mode each one runs in.
 */
#include "shell/ipc_router.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "config/grants.hpp"
#include "lib/command_bridge.hpp"
#include "lib/runtime.hpp"
#include "server/state.hpp"
#include "support/program_commands.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::shell {
namespace {

// The app's own page; callers are compared by origin against this, as the look-alike hosts in
// OnlyTheMainWindowsOwnPageMayCallAnything show.
constexpr const char* APP_PAGE = "tessavaron://localhost/";

// One decoded reply envelope: id echoes the call's id, and ok says whether value is a result or an
// error message.
struct Answer {
  json::Json id;
  bool ok = false;
  json::Json value;
};

// A router with the real grants and the real command bridge; work "posted to main" runs in
// place, and pool replies are waited for.
class RouterTest : public ::testing::Test {
 protected:
  // The router gets a context with both pointers null, a poster that runs work inline, and a grant
  // lookup keyed by window label.
  RouterTest()
      : router_(
            CommandContext{nullptr, nullptr}, [](const std::function<void()>& work) { work(); },
            [](std::string_view label) -> std::span<const std::string_view> {
              if (label == MAIN_WINDOW) {
                return config::main_window_grants();
              }
              // Any label other than the main window gets an empty grant list, so every call from
              // it is refused.
              return {};
            }) {
    // Names that are not built-ins fall through to this handler, which dispatches into the
    // program's real command table.
    router_.set_command_handler([](std::string_view name, const json::Json& args,
                                   const CommandContext& context, ReplyFn reply) {
      return tessavaron::testing::program_commands().dispatch(name, args, context,
                                                              std::move(reply));
    });
    // Two fixed built-ins, one that always succeeds and one that always fails, so the tests see
    // both kinds of envelope.
    router_.add_builtin("plugin:app|version",
                        [](const Arguments&, const Caller&, const ReplyFn& reply) {
                          reply(encode_reply(json::OrderedJson("0.9.1")));
                        });
    router_.add_builtin("plugin:dialog|save",
                        [](const Arguments&, const Caller&, const ReplyFn& reply) {
                          reply(encode_reply(fail("the dialog could not be shown")));
                        });
  }

  // Sends one message and strictly parses the single reply. A missing reply or an envelope that
  // does not parse fails the test; a missing reply gives an empty Answer.
  Answer call(const Caller& caller, const std::string& text) {
    std::optional<std::string> envelope;
    router_.handle(caller, text, [&](std::string reply) { envelope = std::move(reply); });
    EXPECT_TRUE(envelope.has_value()) << text;
    if (!envelope) {
      return {};
    }
    auto parsed = json::parse_strict(*envelope);
    EXPECT_TRUE(parsed.ok()) << *envelope;
    return {(*parsed)["id"], (*parsed)["ok"].get<bool>(), (*parsed)["value"]};
  }
  Answer call_main(const std::string& text) { return call({"main", APP_PAGE}, text); }

  IpcRouter router_;
};

TEST_F(RouterTest, BuiltinsAnswerWithTheCallsId) {
  auto answer = call_main(R"({"id":7,"cmd":"plugin:app|version","args":{}})");
  EXPECT_EQ(answer.id, 7);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, "0.9.1");

  answer = call_main(R"({"id":8,"cmd":"plugin:dialog|save","args":{"options":{}}})");
  EXPECT_EQ(answer.id, 8);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "the dialog could not be shown");
}

// Whole envelope texts are compared, so the reply's key order (id, ok, value) and its lack of
// spacing are fixed too.
TEST_F(RouterTest, BuiltinsCommandsAndRefusalsAnswerInOneEnvelopeText) {
  // get_onboarding_complete reads the data folder, and under the fresh home set up here it answers
  // false.
  const tessavaron::testing::TempHome home;
  const std::pair<const char*, const char*> cases[] = {
      {R"({"id":7,"cmd":"plugin:app|version","args":{}})", R"({"id":7,"ok":true,"value":"0.9.1"})"},
      {R"({"id":"s","cmd":"plugin:dialog|save"})",
       R"({"id":"s","ok":false,"value":"the dialog could not be shown"})"},
      {R"({"id":[1],"cmd":"no_such_command","args":{}})",
       R"({"id":[1],"ok":false,"value":"Command no_such_command not found"})"},
      {R"({"id":2,"cmd":"get_onboarding_complete","args":{}})",
       R"({"id":2,"ok":true,"value":false})"},
      {R"({"cmd":"plugin:tray|new"})",
       R"({"id":null,"ok":false,"value":"plugin:tray|new is not available on this platform"})"},
      {"[]",
       R"({"id":null,"ok":false,"value":"invalid message: expected {\"id\", \"cmd\", \"args\"}"})"},
  };
  // A message with no id, or one that is not an object at all, still gets an envelope, with id
  // null.
  for (const auto& [message, envelope] : cases) {
    std::string reply;
    router_.handle({"main", APP_PAGE}, message, [&](std::string text) { reply = std::move(text); });
    EXPECT_EQ(reply, envelope) << message;
  }
}

// Names outside the main window's grants are answered "not allowed", while plugin:tray|new, which
// is granted but has no handler on this platform, is answered "not available".
TEST_F(RouterTest, BuiltinsOutsideTheGrantsAreRefusedGrantedButAbsentOnesSaySo) {
  auto refused = call_main(R"({"id":1,"cmd":"plugin:fs|read_file","args":{"path":"/etc/passwd"}})");
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.value.get<std::string>().find("not allowed"), std::string::npos);
  refused = call_main(R"({"id":2,"cmd":"plugin:window|close","args":{}})");
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.value.get<std::string>().find("not allowed"), std::string::npos);

  auto absent = call_main(R"({"id":3,"cmd":"plugin:tray|new","args":{}})");
  EXPECT_FALSE(absent.ok);
  EXPECT_NE(absent.value.get<std::string>().find("not available"), std::string::npos);
}

// Only the main label on the app's exact origin may call. Another label, a server page, a
// look-alike host, another host or an empty URI is refused, even for unknown names, which shows
// the check comes before the name is looked up.
TEST_F(RouterTest, OnlyTheMainWindowsOwnPageMayCallAnything) {
  const Caller refused_callers[] = {
      {"audience", "http://127.0.0.1:9527/audience"},
      {"audience", APP_PAGE},
      {"main", "http://127.0.0.1:9527/"},
      {"main", "https://evil.example/"},
      {"main", "tessavaron://localhost.evil.example/"},
      {"main", "tessavaron://other/"},
      {"main", ""},
  };
  for (const auto& caller : refused_callers) {
    for (const char* cmd : {"plugin:app|version", "get_onboarding_complete", "nope"}) {
      auto answer = call(caller, std::string(R"({"id":1,"cmd":")") + cmd + R"(","args":{}})");
      EXPECT_FALSE(answer.ok) << caller.window_label << " " << caller.page_uri << " " << cmd;
      EXPECT_NE(answer.value.get<std::string>().find("not allowed"), std::string::npos);
    }
  }
  // A path and query on the right origin still count as the app's page.
  EXPECT_TRUE(
      call({"main", "tessavaron://localhost/present?x=1"}, R"({"id":1,"cmd":"plugin:app|version"})")
          .ok);
}

// Each broken message still gets an error envelope with a string value, so a caller waiting on
// that id is answered.
TEST_F(RouterTest, MalformedMessagesAreRejectedNotDropped) {
  // The last case repeats the id key; duplicate keys are rejected rather than one of them being
  // chosen.
  const char* cases[] = {"not json", "[1,2]", R"({"id":4})", R"({"id":4,"cmd":5})",
                         R"({"id":4,"id":5,"cmd":"x"})"};
  for (const char* text : cases) {
    auto answer = call_main(text);
    EXPECT_FALSE(answer.ok) << text;
    EXPECT_TRUE(answer.value.is_string());
  }
  // When the text parses and has an id but cmd is not a string, the id is still echoed back.
  EXPECT_EQ(call_main(R"({"id":4,"cmd":5})").id, 4);
}

TEST_F(RouterTest, OtherNamesGoToTheCommandBridge) {
  auto answer = call_main(R"({"id":"x","cmd":"no_such_command","args":{}})");
  EXPECT_EQ(answer.id, "x");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "Command no_such_command not found");
  // Letter case and blanks count.
  EXPECT_EQ(call_main(R"({"id":1,"cmd":"START_PRESENTATION","args":{}})").value,
            "Command START_PRESENTATION not found");
  // The trailing blank stays in the name, and so in the error message, which is why it shows two
  // spaces.
  EXPECT_EQ(call_main(R"({"id":1,"cmd":"start_presentation ","args":{}})").value,
            "Command start_presentation  not found");
}

// Every registered command must sit in exactly one of three sets, 10 async, 5 waiting and 24
// serial, giving 39, and each command's mode is checked against its set.
TEST(CommandTable, AnswersExactlyTheThirtyNineCommands) {
  const std::set<std::string> async = {"start_presentation",
                                       "stop_presentation",
                                       "navigate_slide",
                                       "broadcast_draw",
                                       "broadcast_cursor",
                                       "open_audience_window",
                                       "close_audience_window",
                                       "get_presentation_state",
                                       "open_file",
                                       "pick_folder"};
  // They wait on the network or another program and touch no file of the data folder: the window
  // must not wait with them. Everything else that is not async reads or rewrites those files, in
  // call order, on the data folder's one thread (never the window's).
  const std::set<std::string> waiting = {"download_presentation", "get_latest_version",
                                         "check_git_available", "reveal_in_folder",
                                         "open_microphone_settings"};
  const std::set<std::string> serial = {
      "validate_presentation",
      "detect_file_format",
      "add_recent_file",
      "get_recent_files",
      "remove_recent_file",
      "delete_file",
      "add_watched_folder",
      "remove_watched_folder",
      "get_watched_folders",
      "scan_watched_folders",
      "load_sample_presentation",
      "get_onboarding_complete",
      "set_onboarding_complete",
      "load_notes",
      "save_note",
      "has_sidecar_notes",
      "reload_sidecar_notes",
      "save_audio",
      "load_audio",
      "delete_audio",
      "export_audio",
      "delete_all_audio",
      "list_audio_slides",
      "get_skill_status",
  };
  // Merging into one std::set drops duplicates, so a name listed twice leaves fewer than 39 and
  // trips the assert below.
  std::set<std::string> expected = async;
  expected.insert(waiting.begin(), waiting.end());
  expected.insert(serial.begin(), serial.end());
  ASSERT_EQ(expected.size(), 39u) << "a command stands in two of the lists";
  std::set<std::string> present;
  // present.insert returning false shows that a name was registered twice.
  for (const auto& spec : tessavaron::testing::program_commands().commands()) {
    const std::string name(spec.name);
    EXPECT_TRUE(expected.count(name) == 1) << "unexpected command " << name;
    EXPECT_TRUE(present.insert(name).second) << "command listed twice: " << name;
    // The two mode checks together pin each name: async names must be neither Waiting nor Serial.
    EXPECT_EQ(spec.mode == CommandMode::Waiting, waiting.count(name) == 1) << name;
    EXPECT_EQ(spec.mode == CommandMode::Serial, serial.count(name) == 1) << name;
  }
  // The missing names are gathered so the failure names them instead of only showing two unequal
  // sets.
  std::string missing;
  for (const auto& name : expected) {
    if (present.count(name) == 0) {
      missing += " " + name;
    }
  }
  EXPECT_EQ(missing, "") << "commands missing from the program's list";
  EXPECT_EQ(present, expected);
}

}  // namespace
}  // namespace tessavaron::shell
