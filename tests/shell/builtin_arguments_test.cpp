/*
 * Drives the built-in commands through one IpcRouter and checks the exact reply envelope for bad
 * and for well-formed arguments. The fixture builds the app config, starts the updater, then
 * registers the event hub, opener, dialog, path and process built-ins. The call helper wraps a
 * command name and raw JSON arguments into a request from the main window and returns the reply
 * text captured by the callback. Each refusal must come back as an ok:false envelope whose value
 * is that built-in's own error text.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/app_config.hpp"
#include "lib/runtime.hpp"
#include "server/state.hpp"
#include "shell/components/app_and_process.hpp"
#include "shell/components/dialogs.hpp"
#include "shell/components/events.hpp"
#include "shell/components/opener.hpp"
#include "shell/components/updater.hpp"
#include "shell/ipc_router.hpp"
#include "shell/lifecycle.hpp"
#include "support/builtins_test.hpp"

namespace tessavaron::shell {
namespace {

// Every built-in component behind one router with the real grants, answering in place. Only calls
// that end before any dialog, file manager, download or exit is started are made here.
class BuiltinArguments : public testing::BuiltinsTest {
 protected:
  BuiltinArguments() : BuiltinsTest(1) {
    auto config = config::build_app_config();
    EXPECT_TRUE(config.ok()) << config.error();
    start_updater(*config);
    hub_.register_builtins(router_);
    register_opener_builtins(router_, *runtime_);
    // The dialog built-ins get a parent source that yields no window, which is enough because only
    // option checks that fail before any dialog opens are exercised.
    register_dialog_builtins(router_, [] { return static_cast<GtkWindow*>(nullptr); });
    register_path_builtins(router_);
    register_process_builtins(router_, lifecycle_);
  }

  // The envelope text exactly as the page gets it.
  std::string call(const std::string& cmd, const std::string& args) {
    // The arguments text is spliced in raw rather than re-encoded, so cases can send arrays, null
    // and exact number spellings such as 1.5 or 18446744073709551615.
    std::string envelope;
    router_.handle({"main", "tessavaron://localhost/"},
                   R"({"id":1,"cmd":")" + cmd + R"(","args":)" + args + "}",
                   [&](std::string reply) { envelope = std::move(reply); });
    return envelope;
  }
};

// Wrong types, null, arrays in place of objects and out-of-range numbers each get the same text as
// an absent argument, so the page cannot tell a wrong type from a missing value.
TEST_F(BuiltinArguments, BadArgumentsAreRefusedWithEachBuiltinsOwnText) {
  struct Case {
    const char* cmd;
    const char* args;
    const char* error;
  };
  // Number edges: 2147483648 is one past the largest 32-bit signed int, 18446744073709551615 is
  // the largest 64-bit unsigned value, and 4294967317 is 2^32 + 21, so a directory code is not
  // accepted by cutting it to 32 bits.
  const Case cases[] = {
      {"plugin:opener|open_url", R"({})", "missing `url`"},
      {"plugin:opener|open_url", R"({"url":5})", "missing `url`"},
      {"plugin:opener|open_url", R"({"url":null})", "missing `url`"},
      {"plugin:opener|open_url", R"(["https://x.example/"])", "missing `url`"},
      {"plugin:opener|open_url", R"({"url":"file:///etc/passwd"})",
       "Not allowed to open url file:///etc/passwd"},
      {"plugin:opener|reveal_item_in_dir", R"({})", "missing `path`"},
      {"plugin:opener|reveal_item_in_dir", R"({"path":["/tmp"]})", "missing `path`"},
      // The file system would see only "/tmp", another path than the one given.
      {"plugin:opener|reveal_item_in_dir", R"({"path":"/tmp\u0000/talk.html"})", "missing `path`"},
      {"plugin:event|listen", R"({})", "missing event name"},
      {"plugin:event|listen", R"({"event":7})", "missing event name"},
      {"plugin:event|listen", R"(null)", "missing event name"},
      {"plugin:event|listen", R"({"event":"a b"})",
       "invalid event name `a b`: only alphanumeric characters, `-`, `/`, `:` and `_` are "
       "allowed"},
      {"plugin:event|unlisten", R"({"eventId":1})", "missing event name"},
      {"plugin:event|unlisten", R"({"event":"e"})", "missing or invalid `eventId`"},
      {"plugin:event|unlisten", R"({"event":"e","eventId":"1"})", "missing or invalid `eventId`"},
      {"plugin:event|unlisten", R"({"event":"e","eventId":-1})", "missing or invalid `eventId`"},
      {"plugin:event|unlisten", R"({"event":"e","eventId":1.5})", "missing or invalid `eventId`"},
      {"plugin:event|emit", R"({"payload":1})", "missing event name"},
      {"plugin:event|emit_to", R"({"event":"e"})", "missing or invalid `target`"},
      {"plugin:event|emit_to", R"({"event":"e","target":""})", "missing or invalid `target`"},
      {"plugin:event|emit_to", R"({"event":"e","target":5})", "missing or invalid `target`"},
      {"plugin:event|emit_to", R"({"event":"e","target":{"label":5}})",
       "missing or invalid `target`"},
      {"plugin:event|emit_to", R"({"event":"e","target":{"label":""}})",
       "missing or invalid `target`"},
      {"plugin:event|emit_to", R"({"event":"e","target":{"name":"main"}})",
       "missing or invalid `target`"},
      {"plugin:updater|download", R"({})", "missing or invalid `rid`"},
      {"plugin:updater|install", R"({"rid":"1"})", "missing or invalid `rid`"},
      {"plugin:updater|download_and_install", R"({"rid":-1})", "missing or invalid `rid`"},
      {"plugin:resources|close", R"({"rid":1.5})", "missing or invalid `rid`"},
      {"plugin:updater|download", R"({"rid":9})", "no update with rid 9"},
      {"plugin:updater|install", R"({"rid":9})", "no update with rid 9"},
      {"plugin:process|exit", R"({"code":"1"})", "invalid `code`: expected an integer"},
      {"plugin:process|exit", R"({"code":1.5})", "invalid `code`: expected an integer"},
      {"plugin:process|exit", R"({"code":2147483648})", "invalid `code`: expected an integer"},
      {"plugin:process|exit", R"({"code":18446744073709551615})",
       "invalid `code`: expected an integer"},
      {"plugin:path|resolve_directory", R"({})", "unknown path: only the home folder is known"},
      {"plugin:path|resolve_directory", R"({"directory":"21"})",
       "unknown path: only the home folder is known"},
      {"plugin:path|resolve_directory", R"({"directory":4294967317})",
       "unknown path: only the home folder is known"},
      {"plugin:dialog|open", R"({"options":{"filters":"html"}})",
       "invalid dialog options: `filters` must be a list"},
      {"plugin:dialog|open", R"({"options":{"filters":[5]}})",
       "invalid dialog options: a filter needs `extensions`"},
      // Options may come flat, as the arguments themselves.
      {"plugin:dialog|open", R"({"filters":[{"name":"Decks"}]})",
       "invalid dialog options: a filter needs `extensions`"},
      {"plugin:dialog|save", R"({"options":{"filters":[{"extensions":null}]}})",
       "invalid dialog options: a filter needs `extensions`"},
      {"plugin:dialog|save",
       R"({"options":{"filters":[{"name":"Decks","extensions":["html",1]}]}})",
       "invalid dialog options: extensions are texts"},
  };
  for (const auto& c : cases) {
    // The expected error is pasted into the envelope unescaped, so each error text here must hold
    // no quote or backslash.
    EXPECT_EQ(call(c.cmd, c.args), R"({"id":1,"ok":false,"value":")" + std::string(c.error) + "\"}")
        << c.cmd << " " << c.args;
  }
}

// Listening answers the new listener's id, 1 for the first listener on this fixture's fresh hub;
// emit_to takes its target as a bare label or as an object with a label; closing an unknown rid
// succeeds with null, unlike the updater calls, which report the missing rid.
TEST_F(BuiltinArguments, WellFormedArgumentsAreAnsweredAsBefore) {
  EXPECT_EQ(call("plugin:event|listen", R"({"event":"drag-drop://drop"})"),
            R"({"id":1,"ok":true,"value":1})");
  EXPECT_EQ(call("plugin:event|unlisten", R"({"event":"drag-drop://drop","eventId":1})"),
            R"({"id":1,"ok":true,"value":null})");
  for (const char* target : {R"("main")", R"({"label":"main"})"}) {
    EXPECT_EQ(call("plugin:event|emit_to",
                   std::string(R"({"event":"e","payload":null,"target":)") + target + "}"),
              R"({"id":1,"ok":true,"value":null})")
        << target;
  }
  EXPECT_EQ(call("plugin:resources|close", R"({"rid":9})"), R"({"id":1,"ok":true,"value":null})");
}

}  // namespace
}  // namespace tessavaron::shell
