/*
 * Tests the event hub as the page reaches it through the router, along with the uri-list parsing
 * for dropped files, the path built-in and the callback guard. The fixture's hub records each
 * delivery as a window label and a parsed envelope. Its router runs work inline and grants the
 * main-window permissions to every caller, and call always sends from the main window. Listeners
 * added with hub_.listen under another label act as a second window, which shows that emit reaches
 * every listening window, emit_to only its target, and forget_window drops that window's
 * listeners.
 */
#include "shell/components/events.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

#include "config/grants.hpp"
#include "server/state.hpp"
#include "shell/callback_guard.hpp"
#include "shell/components/app_and_process.hpp"
#include "shell/drag_drop.hpp"
#include "shell/main_loop.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::shell {
namespace {

struct Delivered {
  std::string window;
  json::Json envelope;
};

class EventsTest : public ::testing::Test {
 protected:
  EventsTest()
      : hub_([this](std::string_view window, const std::string& envelope) {
          // The envelope is parsed and dereferenced without a check, so every delivered envelope
          // must be valid JSON.
          delivered_.push_back({std::string(window), *json::parse_strict(envelope)});
        }),
        router_(
            CommandContext{nullptr, nullptr}, [](const std::function<void()>& work) { work(); },
            [](std::string_view) -> std::span<const std::string_view> {
              return config::main_window_grants();
            }) {
    hub_.register_builtins(router_);
  }

  // Sends one request with id 1 from the main window, checks the ok flag against expect_ok and
  // returns only the value, which on failure is the error text.
  json::Json call(const std::string& cmd, const json::Json& args, bool expect_ok = true) {
    std::string envelope;
    json::Json message = {{"id", 1}, {"cmd", cmd}, {"args", args}};
    router_.handle({"main", "tessavaron://localhost/"}, message.dump(),
                   [&](std::string reply) { envelope = std::move(reply); });
    auto parsed = *json::parse_strict(envelope);
    EXPECT_EQ(parsed["ok"].get<bool>(), expect_ok) << cmd << " " << envelope;
    return parsed["value"];
  }

  std::vector<Delivered> delivered_;
  EventHub hub_;
  IpcRouter router_;
};

// Each listen answers a distinct unsigned id, and each delivered envelope carries the id of the
// listener it was sent for; after unlisten, that listener gets nothing more.
TEST_F(EventsTest, ListenersGetTheirEventsWithTheirIdsUntilTheyUnlisten) {
  const auto drop = call("plugin:event|listen", {{"event", "drag-drop://drop"}, {"handler", 3}});
  const auto progress = call("plugin:event|listen", {{"event", "updater://progress"}});
  ASSERT_TRUE(drop.is_number_unsigned());
  ASSERT_NE(drop, progress);

  hub_.emit("drag-drop://drop",
            {{"paths", {"/home/u/deck.html"}}, {"position", {{"x", 1}, {"y", 2}}}});
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(delivered_[0].window, "main");
  EXPECT_EQ(delivered_[0].envelope["event"], "drag-drop://drop");
  EXPECT_EQ(delivered_[0].envelope["id"], drop);
  EXPECT_EQ(delivered_[0].envelope["payload"]["paths"][0], "/home/u/deck.html");
  // Position 1 means "event" is the first key, right after the opening brace.
  EXPECT_EQ(delivered_[0].envelope.dump().find("\"event\""),
            1u);  // envelope keys in declared order

  call("plugin:event|unlisten", {{"event", "drag-drop://drop"}, {"eventId", drop}});
  hub_.emit("drag-drop://drop", json::Json::object());
  EXPECT_EQ(delivered_.size(), 1u);

  // An emit from the page is delivered like hub_.emit, and the payload's own "event" key does not
  // clash with the envelope's.
  call("plugin:event|emit",
       {{"event", "updater://progress"}, {"payload", {{"event", "Finished"}}}});
  ASSERT_EQ(delivered_.size(), 2u);
  EXPECT_EQ(delivered_[1].envelope["payload"]["event"], "Finished");
}

// Before forget_window, emit_to "main" reaches only main although audience listens too; afterwards
// a broadcast reaches audience alone.
TEST_F(EventsTest, EmitToReachesOnlyTheTargetWindowAndClosedWindowsLoseTheirListeners) {
  hub_.listen("audience", "audience-viewport");
  call("plugin:event|listen", {{"event", "audience-viewport"}});
  call("plugin:event|emit_to",
       {{"target", "main"}, {"event", "audience-viewport"}, {"payload", 5}});
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(delivered_[0].window, "main");

  hub_.forget_window("main");
  hub_.emit("audience-viewport", {{"width", 1920}, {"height", 1080}});
  ASSERT_EQ(delivered_.size(), 2u);
  EXPECT_EQ(delivered_[1].window, "audience");
}

// Empty names, spaces, quotes and non-text names are refused, and an eventId given as text is not
// read as a number.
TEST_F(EventsTest, BadEventNamesAndIdsAreRejected) {
  for (const json::Json& args :
       {json::Json::object(), json::Json{{"event", ""}}, json::Json{{"event", "a b"}},
        json::Json{{"event", "x\"y"}}, json::Json{{"event", 5}}}) {
    call("plugin:event|listen", args, false);
  }
  call("plugin:event|unlisten", {{"event", "e"}, {"eventId", "1"}}, false);
  call("plugin:event|emit_to", {{"event", "e"}}, false);
  // Another window's listener cannot be removed by id.
  const auto theirs = hub_.listen("audience", "e");
  // Unlisten with another window's id still answers ok, yet the audience listener stays, so the
  // emit below makes exactly one delivery.
  call("plugin:event|unlisten", {{"event", "e"}, {"eventId", theirs}});
  hub_.emit("e", nullptr);
  EXPECT_EQ(delivered_.size(), 1u);
}

// Only file: URIs are kept, with comments and other schemes dropped; escapes decode to raw bytes,
// CRLF and LF both end lines, and a trailing NUL does not become a path.
TEST(DroppedFiles, UriListsGiveLocalPaths) {
  EXPECT_EQ(paths_from_uri_list("file:///home/u/My%20Deck.html\r\nfile:///tmp/b.htm\r\n"),
            (std::vector<std::string>{"/home/u/My Deck.html", "/tmp/b.htm"}));
  EXPECT_EQ(paths_from_uri_list("# comment\r\nhttps://example.com/x.html\r\nfile:///a.html"),
            (std::vector<std::string>{"/a.html"}));
  EXPECT_TRUE(paths_from_uri_list("").empty());
  EXPECT_EQ(paths_from_uri_list("file:///%C3%A9t%C3%A9.html\n"),
            (std::vector<std::string>{"/été.html"}));
  // A list that ends with a NUL byte, as C text does.
  EXPECT_EQ(paths_from_uri_list(std::string_view("file:///a.html\r\nfile:///b.html\0", 31)),
            (std::vector<std::string>{"/a.html", "/b.html"}));
}

// The decoded byte E9 alone is not valid UTF-8, so it reaches the payload as U+FFFD (EF BF BD),
// while the valid name passes unchanged.
TEST_F(EventsTest, DroppedNamesThatAreNotUtf8ReachThePageWithReplacementCharacters) {
  call("plugin:event|listen", {{"event", "drag-drop://drop"}});
  // A Latin-1 name: "café.html" with the single byte E9.
  const auto paths =
      paths_from_uri_list("file:///home/u/caf%E9.html\r\nfile:///home/u/ok.html\r\n");
  hub_.emit("drag-drop://drop", {{"paths", paths}, {"position", {{"x", 1}, {"y", 2}}}});
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(delivered_[0].envelope["payload"]["paths"],
            (json::Json{"/home/u/caf\xEF\xBF\xBD.html", "/home/u/ok.html"}));
}

// Code 21 must answer exactly home.path() as text, and code 12 is refused with an unknown-path
// error.
TEST_F(EventsTest, ThePathAreaAnswersTheHomeFolderForTheLibrarysPathBox) {
  testing::TempHome home;
  register_path_builtins(router_);
  EXPECT_EQ(call("plugin:path|resolve_directory", {{"directory", 21}}), home.path().string());
  EXPECT_NE(call("plugin:path|resolve_directory", {{"directory", 12}}, false)
                .get<std::string>()
                .find("unknown path"),
            std::string::npos);
}

// guarded returns the callback's result, or the fallback when the callback throws; the form
// without a fallback also swallows a thrown non-exception value such as an int.
TEST(CallbackGuard, NothingThrownLeavesTheCallbackWhichAnswersItsFallback) {
  EXPECT_EQ(guarded("test", 7, []() -> int { throw std::runtime_error("boom"); }), 7);
  EXPECT_EQ(guarded("test", 7, [] { return 3; }), 3);
  bool ran = false;
  guarded("test", [&] {
    ran = true;
    throw 42;
  });
  EXPECT_TRUE(ran);
  // Work run on the main thread from another thread hands its exception back to the waiting
  // thread instead of leaving it waiting for good.
  adopt_current_thread_as_main();
  std::atomic<bool> done{false};
  std::thread other([&] {
    EXPECT_THROW(run_on_main([] { throw std::runtime_error("from main"); }), std::runtime_error);
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!done) {
    // On timeout the stuck thread is detached, so FAIL can report instead of join blocking for
    // good.
    other.detach();
    FAIL() << "run_on_main kept waiting";
  }
  other.join();
}

}  // namespace
}  // namespace tessavaron::shell
