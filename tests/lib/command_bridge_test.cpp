/*
 * Tests the command bridge in two parts: the Arguments reader, which pulls typed values out of a
 * JSON arguments value and words each failure with the key and the command name, and
 * dispatch_command, which looks a name up in a table of CommandSpec entries, runs the body with an
 * Arguments reader and a CommandContext, and hands a CommandReply to a callback. Each call is
 * expected to reach its callback once. Synchronous commands answer before dispatch returns. For
 * Async, Waiting and Serial entries the tests first give the context a runtime, then block on
 * promises and condition variables to see which thread answers and in what order. A last test
 * drops the final runtime reference from a task running on that runtime's own pool.
 */
#include "lib/command_bridge.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "lib/runtime.hpp"
#include "support/wait.hpp"

namespace tessavaron {
namespace {

using json::Json;
using json::OrderedJson;

// Dereferences the parse result unchecked, so every literal passed here must be valid JSON.
Json args(const char* text) { return *json::parse_strict(text); }

TEST(Arguments, ReadTheBridgeTypesAndNameKeyAndCommandInErrors) {
  // One row reads key "k" from the arguments as one kind; error_contains is only checked when ok
  // is false.
  struct Case {
    const char* arguments;
    const char* kind;  // text uint port optional_port number flag
    bool ok;
    const char* error_contains;
  };
  // Rows probe each kind's edges: 18446744073709551615 is the largest u64 and passes as uint but
  // not as optional_int; 0 and 65535 pass as a port while 70000, -1, 80.0 and null fail; an array
  // as the whole arguments counts as a missing key for text but as none for optional_int.
  const Case cases[] = {
      {R"({"k": "x"})", "text", true, ""},
      {R"({"k": 5})", "text", false, "expected a string"},
      {R"({"k": null})", "text", false, "invalid type: null"},
      {R"({})", "text", false, "missing required key k"},
      {R"([])", "text", false, "missing required key k"},
      {R"({"k": 2})", "uint", true, ""},
      {R"({"k": 18446744073709551615})", "uint", true, ""},
      {R"({"k": 1.5})", "uint", false, "expected u64"},
      {R"({"k": -1})", "uint", false, "expected u64"},
      {R"({"k": "2"})", "uint", false, "expected u64"},
      {R"({"k": 65535})", "port", true, ""},
      {R"({"k": 0})", "port", true, ""},
      {R"({"k": 70000})", "port", false, "expected u16"},
      {R"({"k": -1})", "port", false, "expected u16"},
      {R"({"k": 80.0})", "port", false, "expected u16"},
      {R"({"k": null})", "port", false, "expected u16"},
      {R"({})", "optional_port", true, ""},
      {R"({"k": null})", "optional_port", true, ""},
      {R"({"k": 70000})", "optional_port", false, "expected u16"},
      {R"({"k": 1})", "number", true, ""},
      {R"({"k": -0.25})", "number", true, ""},
      {R"({"k": "1"})", "number", false, "expected f64"},
      {R"({"k": true})", "number", false, "expected f64"},
      {R"({"k": false})", "flag", true, ""},
      {R"({"k": "true"})", "flag", false, "expected a boolean"},
      {R"({"k": "/home/u/talk.html"})", "path", true, ""},
      {R"({"k": "thesis.odt\u0000.html"})", "path", false, "NUL byte"},
      {R"({"k": 5})", "path", false, "expected a string"},
      {R"({})", "path", false, "missing required key k"},
      {R"({})", "optional_int", true, ""},
      {R"({"k": null})", "optional_int", true, ""},
      {R"([3])", "optional_int", true, ""},
      {R"({"k": -2147483648})", "optional_int", true, ""},
      {R"({"k": 2147483647})", "optional_int", true, ""},
      {R"({"k": 2147483648})", "optional_int", false, "invalid value: integer `2147483648`"},
      {R"({"k": -2147483649})", "optional_int", false, "expected i32"},
      {R"({"k": 18446744073709551615})", "optional_int", false, "expected i32"},
      {R"({"k": 1.0})", "optional_int", false, "invalid type"},
      {R"({"k": "3"})", "optional_int", false, "invalid type: string"},
      {R"({"k": true})", "optional_int", false, "expected i32"},
  };
  for (const auto& c : cases) {
    const Json value = args(c.arguments);
    Arguments reader("some_command", value);
    const std::string kind = c.kind;
    std::string error;
    bool ok = false;
    // Generic lambda, so one helper takes every reader's result type; the error text is copied
    // only on failure.
    const auto take = [&](auto result) {
      ok = result.ok();
      if (!ok) {
        error = result.error();
      }
    };
    // The kinds are distinct, so exactly one of these branches runs for each row.
    if (kind == "text") {
      take(reader.text("k"));
    }
    if (kind == "uint") {
      take(reader.uint("k"));
    }
    if (kind == "port") {
      take(reader.port("k"));
    }
    if (kind == "optional_port") {
      take(reader.optional_port("k"));
    }
    if (kind == "number") {
      take(reader.number("k"));
    }
    if (kind == "flag") {
      take(reader.flag("k"));
    }
    if (kind == "path") {
      take(reader.path("k"));
    }
    if (kind == "optional_int") {
      take(reader.optional_int("k"));
    }
    EXPECT_EQ(ok, c.ok) << c.arguments << " as " << kind << ": " << error;
    if (!c.ok) {
      // Whatever the kind, a failure message must name the key in backticks and the command given
      // to the reader.
      EXPECT_NE(error.find("`k`"), std::string::npos) << error;
      EXPECT_NE(error.find("some_command"), std::string::npos) << error;
      EXPECT_NE(error.find(c.error_contains), std::string::npos) << error;
    }
  }
  const Json integral = args(R"({"x": 1, "y": 0})");
  // An integral JSON value is accepted as a number: 1 reads back as 1.0.
  EXPECT_EQ(*Arguments("c", integral).number("x"), 1.0);
  const Json absent_port = args(R"({"port": null})");
  // A null key is an ok result holding an empty optional, which the arrow reaches.
  EXPECT_FALSE(Arguments("c", absent_port).optional_port("port")->has_value());
}

TEST(Arguments, OptionalReadersTellNoneFromAValue) {
  struct Case {
    const char* arguments;
    std::optional<int> code;
  };
  // The last row's arguments are a bare string, not an object, so the code reads as none rather
  // than an error.
  for (const Case& c : {Case{R"({"code": 3})", 3}, Case{R"({"code": -1})", -1},
                        Case{R"({"code": null})", std::nullopt}, Case{R"({})", std::nullopt},
                        Case{R"("text")", std::nullopt}}) {
    const Json value = args(c.arguments);
    auto code = Arguments("c", value).optional_int("code");
    // No row here fails; only the held optional differs.
    ASSERT_TRUE(code.ok()) << c.arguments;
    EXPECT_EQ(*code, c.code) << c.arguments;
  }

  // The raw value stands for itself; null, a missing key and arguments that are no object are
  // all none.
  const Json given = args(R"({"payload": {"n": 7}, "zero": 0, "none": null})");
  const Arguments reader("c", given);
  // optional_value returns a pointer, so a present 0 still comes back non-null; only null, an
  // absent key or non-object arguments give nullptr.
  ASSERT_NE(reader.optional_value("payload"), nullptr);
  EXPECT_EQ(*reader.optional_value("payload"), args(R"({"n": 7})"));
  ASSERT_NE(reader.optional_value("zero"), nullptr);
  EXPECT_EQ(*reader.optional_value("zero"), 0);
  EXPECT_EQ(reader.optional_value("none"), nullptr);
  EXPECT_EQ(reader.optional_value("absent"), nullptr);
  for (const char* not_an_object : {"[1]", "null", R"("payload")"}) {
    const Json value = args(not_an_object);
    EXPECT_EQ(Arguments("c", value).optional_value("payload"), nullptr) << not_an_object;
  }
}

TEST(Arguments, NestedObjectsAreReadByTheSameRulesUnderTheSameCommand) {
  const Json value = args(
      R"({"target": {"label": "main", "width": "wide"}, "text": "x", "list": [], "none": null})");
  const Arguments reader("emit_to", value);
  // The nested reader keeps the command name, so its errors read "`width` for command `emit_to`".
  auto target = reader.object("target");
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(*target->text("label"), "main");
  const auto width = target->uint("width");
  ASSERT_FALSE(width.ok());
  EXPECT_NE(width.error().find("`width` for command `emit_to`"), std::string::npos)
      << width.error();
  // A string, an array, null or an absent key all give none, not an error.
  for (const char* key : {"text", "list", "none", "absent"}) {
    EXPECT_FALSE(reader.object(key).has_value()) << key;
  }
  const Json list = args(R"([{"label": "main"}])");
  // Arguments that are an array have no keys, even when an element has one.
  EXPECT_FALSE(Arguments("c", list).object("label").has_value());
}

TEST(Arguments, ACallerMayPutItsOwnTextInPlaceOfAnyFailureOrFallBackToADefault) {
  const Json value = args(R"({"url": "https://x.example/", "count": "3", "path": "a\u0000b"})");
  const Arguments reader("open_url", value);
  // or_error leaves a success untouched.
  EXPECT_EQ(*reader.text("url").or_error("missing `url`"), "https://x.example/");
  for (const char* key : {"absent", "count"}) {
    // An absent key and the string "3" read as uint both come back with exactly the caller's text,
    // so the reader's own message is gone.
    auto text = reader.uint(key).or_error("missing or invalid `rid`");
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), "missing or invalid `rid`");
  }
  EXPECT_EQ(reader.path("path").or_error("missing `path`").error(), "missing `path`");

  EXPECT_EQ(reader.text("url").value_or(""), "https://x.example/");
  EXPECT_EQ(reader.text("absent").value_or("none"), "none");
  EXPECT_EQ(reader.uint("count").value_or(21), 21u);
  EXPECT_FALSE(reader.flag("absent").value_or(false));
}

// A small table of its own shows the dispatch rules without any real command.
class Dispatch : public ::testing::Test {
 protected:
  // Built anew for each test; two bodies capture this to bump body_runs_ or wait on release_.
  std::vector<CommandSpec> table_ = {
      {"echo_text_cmd", CommandMode::Sync,
       [this](const Arguments& a, const CommandContext&) -> Result<OrderedJson> {
         ++body_runs_;
         // first is read before second and each failure returns at once;
         // TheFirstBadArgumentEndsTheCallBeforeLaterOnesAreRead relies on that order.
         auto first = a.text("first");
         if (!first) {
           return first.take_error();
         }
         auto second = a.uint("second");
         if (!second) {
           return second.take_error();
         }
         // first "n" and second 7 make "n7".
         return OrderedJson(*first + std::to_string(*second));
       }},
      {"failing_command", CommandMode::Sync,
       [](const Arguments&, const CommandContext&) -> Result<OrderedJson> {
         return fail("Failed to do: it broke");
       }},
      {"throwing_command", CommandMode::Sync,
       [](const Arguments&, const CommandContext&) -> Result<OrderedJson> {
         // One body throws a std::exception and the next an int, so both catch paths are covered.
         throw std::runtime_error("it broke");
       }},
      {"throwing_other", CommandMode::Sync,
       [](const Arguments&, const CommandContext&) -> Result<OrderedJson> { throw 42; }},
      {"async_throwing", CommandMode::Async,
       [](const Arguments&, const CommandContext&) -> Result<OrderedJson> {
         throw std::runtime_error("it broke on the pool");
       }},
      {"async_thread_id", CommandMode::Async,
       [this](const Arguments&, const CommandContext&) -> Result<OrderedJson> {
         // Held until the test has seen dispatch return: proof that nothing waited for the body.
         release_.wait();
         // A null result reaches the reply as the text "null".
         return OrderedJson(nullptr);
       }},
  };
  std::atomic<int> body_runs_{0};
  // The shared future lets several async_thread_id bodies wait on one promise; only
  // AsyncCommandsReturnAtOnceAndReplyFromThePool sets it.
  std::promise<void> release_promise_;
  std::shared_future<void> release_ = release_promise_.get_future().share();
  // Starts without a runtime; the tests that dispatch asynchronous modes assign one first.
  CommandContext context_;

  // Only for calls that answer before dispatch returns (synchronous commands and unknown names):
  // it returns the reply and, if asked, whether the name was found.
  CommandReply call(std::string_view name, const char* arguments, bool* handled = nullptr) {
    CommandReply reply;
    int replies = 0;
    const bool was_handled =
        dispatch_command(table_, name, args(arguments), context_, [&](CommandReply r) {
          reply = std::move(r);
          ++replies;
        });
    // Checked right after dispatch returns, so a reply that came later would fail here.
    EXPECT_EQ(replies, 1);
    if (handled != nullptr) {
      *handled = was_handled;
    }
    return reply;
  }
};

TEST_F(Dispatch, UnknownNamesAreRejectedExactlyAsSent) {
  // Lookup is exact: a changed case, a trailing space, a prefix or an empty name all miss.
  for (const char* name : {"Echo_text_cmd", "echo_text_cmd ", "echo", ""}) {
    bool handled = true;
    const CommandReply reply = call(name, "{}", &handled);
    EXPECT_FALSE(handled);
    EXPECT_FALSE(reply.ok);
    // The error is a compact JSON string, e.g. for "echo" the reply text is "\"Command echo not
    // found\"".
    EXPECT_EQ(reply.json,
              json::write_compact(OrderedJson("Command " + std::string(name) + " not found")));
  }
  EXPECT_EQ(body_runs_, 0);
}

TEST_F(Dispatch, SyncCommandsReplyWithCompactJsonOrTheErrorText) {
  // Key order does not matter and the unread "ignored" key causes no error.
  CommandReply reply = call("echo_text_cmd", R"({"second": 7, "first": "n", "ignored": [1]})");
  EXPECT_TRUE(reply.ok);
  // The reply carries JSON text, so a string result keeps its quotes.
  EXPECT_EQ(reply.json, "\"n7\"");

  reply = call("failing_command", "{}");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json, "\"Failed to do: it broke\"");
}

TEST_F(Dispatch, ABodyThatThrowsStillAnswersItsCallWithAnError) {
  const std::pair<const char*, const char*> cases[] = {
      {"throwing_command", "\"it broke\""},
      {"throwing_other", "\"unknown exception\""},
  };
  // A throwing body still answers: a std::exception's message, or "unknown exception" for anything
  // else.
  for (const auto& [name, error] : cases) {
    const CommandReply reply = call(name, "{}");
    EXPECT_FALSE(reply.ok) << name;
    EXPECT_EQ(reply.json, error) << name;
  }

  // The async body throws on the pool, so the reply is awaited through a promise, bounded at five
  // seconds.
  context_.runtime = Runtime::create(1, 1);
  std::promise<CommandReply> answered;
  dispatch_command(table_, "async_throwing", args("{}"), context_,
                   [&answered](CommandReply r) { answered.set_value(std::move(r)); });
  auto reply = answered.get_future();
  ASSERT_EQ(reply.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const CommandReply pool_reply = reply.get();
  EXPECT_FALSE(pool_reply.ok);
  EXPECT_EQ(pool_reply.json, "\"it broke on the pool\"");
}

TEST_F(Dispatch, TheFirstBadArgumentEndsTheCallBeforeLaterOnesAreRead) {
  // first is a number, so reading it fails and second is never read; the error names only `first`.
  const CommandReply reply = call("echo_text_cmd", R"({"first": 1, "second": "also bad"})");
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.json.find("`first`"), std::string::npos);
  EXPECT_EQ(reply.json.find("`second`"), std::string::npos);
}

TEST_F(Dispatch, AsyncCommandsReturnAtOnceAndReplyFromThePool) {
  context_.runtime = Runtime::create(1, 2);
  std::mutex mutex;
  std::condition_variable done;
  int replies = 0;
  std::thread::id replied_on;
  // Both dispatches must return true while their bodies are still blocked on release_, which is
  // set only after the loop.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(dispatch_command(table_, "async_thread_id", args("{}"), context_,
                                 [&](const CommandReply& r) {
                                   std::lock_guard lock(mutex);
                                   EXPECT_TRUE(r.ok);
                                   EXPECT_EQ(r.json, "null");
                                   // Records the thread of a reply; it must not be the test's own
                                   // thread.
                                   replied_on = std::this_thread::get_id();
                                   ++replies;
                                   done.notify_all();
                                 }));
  }
  release_promise_.set_value();
  std::unique_lock lock(mutex);
  // The predicate guards against spurious wake-ups; replies is only read under the mutex.
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(5), [&] { return replies == 2; }));
  EXPECT_NE(replied_on, std::this_thread::get_id());
}

// A command that waits on the network or another program holds neither the caller nor the pool
// that runs the session's commands: with one of that pool's two threads taken by a held body of
// its own, and three waiting bodies held, each on a thread of its own, an asynchronous command
// still answers on the other.
TEST(DispatchModes, WaitingBodiesHaveThreadsOfTheirOwn) {
  std::promise<void> release_promise;
  std::shared_future<void> release = release_promise.get_future().share();
  // Each table entry copies the shared future, so one set_value frees every held body at once.
  const auto held = [release](const Arguments&, const CommandContext&) -> Result<OrderedJson> {
    release.wait();
    return OrderedJson("held");
  };
  const std::vector<CommandSpec> table = {
      {"waiting_cmd", CommandMode::Waiting, held},
      {"async_held_cmd", CommandMode::Async, held},
      {"async_quick_cmd", CommandMode::Async,
       [](const Arguments&, const CommandContext&) -> Result<OrderedJson> {
         return OrderedJson("quick");
       }},
  };
  CommandContext context;
  context.runtime = Runtime::create(1, 2);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> replies;
  const auto record = [&](const CommandReply& reply) {
    std::lock_guard lock(mutex);
    replies.push_back(reply.json);
    changed.notify_all();
  };
  // Three Waiting bodies and one held Async body take threads before the quick command is sent.
  for (int i = 0; i < 3; ++i) {
    dispatch_command(table, "waiting_cmd", Json::object(), context, record);
  }
  dispatch_command(table, "async_held_cmd", Json::object(), context, record);
  dispatch_command(table, "async_quick_cmd", Json::object(), context, record);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return !replies.empty(); }));
    // The quick reply must be the only one so far; any other means a held body answered.
    EXPECT_EQ(replies, std::vector<std::string>{"\"quick\""}) << "a held body answered";
  }
  release_promise.set_value();
  std::unique_lock lock(mutex);
  EXPECT_TRUE(
      changed.wait_for(lock, std::chrono::seconds(10), [&] { return replies.size() == 5; }));
}

// The commands of the data folder run one at a time in the order they were sent, on a thread
// that is not the caller's, and never behind blocking work: both threads of the blocking pool are
// held here while they all answer.
TEST(DispatchModes, SerialBodiesRunInTurnOffTheCallersThread) {
  std::promise<void> release_promise;
  std::shared_future<void> release = release_promise.get_future().share();
  std::mutex mutex;
  std::vector<std::uint64_t> ran;
  std::set<std::thread::id> threads;
  std::atomic<int> running{0};
  bool overlapped = false;
  const std::vector<CommandSpec> table = {
      {"async_held_cmd", CommandMode::Async,
       [release](const Arguments&, const CommandContext&) -> Result<OrderedJson> {
         release.wait();
         return OrderedJson("held");
       }},
      {"serial_cmd", CommandMode::Serial,
       [&](const Arguments& args, const CommandContext&) -> Result<OrderedJson> {
         // fetch_add returns the count before this body, so any nonzero value means another serial
         // body was running.
         const bool alone = running.fetch_add(1) == 0;
         const std::uint64_t index = TRY(args.uint("index"));
         // Yields while counted as running, giving any overlap a chance to be seen.
         std::this_thread::yield();
         {
           std::lock_guard lock(mutex);
           // Once set, overlapped stays true for the rest of the run.
           overlapped = overlapped || !alone;
           ran.push_back(index);
           threads.insert(std::this_thread::get_id());
         }
         running.fetch_sub(1);
         return OrderedJson(index);
       }},
  };
  CommandContext context;
  context.runtime = Runtime::create(1, 2);
  std::condition_variable changed;
  std::vector<std::string> replies;
  const auto record = [&](const CommandReply& reply) {
    std::lock_guard lock(mutex);
    replies.push_back(reply.json);
    changed.notify_all();
  };
  // Two held Async bodies occupy the runtime before any serial command is sent.
  dispatch_command(table, "async_held_cmd", Json::object(), context, record);
  dispatch_command(table, "async_held_cmd", Json::object(), context, record);
  std::vector<std::string> expected;
  for (int i = 0; i < 50; ++i) {
    // Indices 0 to 49 go out in order; their replies are the JSON numbers "0" to "49" in that
    // order.
    dispatch_command(table, "serial_cmd", Json{{"index", i}}, context, record);
    expected.push_back(std::to_string(i));
  }
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return replies.size() == 50; }));
    EXPECT_EQ(replies, expected);
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
  }
  release_promise.set_value();
  std::unique_lock lock(mutex);
  EXPECT_TRUE(
      changed.wait_for(lock, std::chrono::seconds(10), [&] { return replies.size() == 52; }));
}

}  // namespace
}  // namespace tessavaron

namespace tessavaron {
namespace {

// Threads of this process now, as the kernel counts them.
std::size_t thread_count() {
  // The error overload keeps a missing /proc from throwing.
  std::error_code error;
  const std::filesystem::directory_iterator tasks("/proc/self/task", error);
  // Counts entries in /proc/self/task; 0 when the folder cannot be read, so both counts in the
  // final check are then 0.
  return error ? 0 : static_cast<std::size_t>(std::distance(tasks, {}));
}

// An async command's task may hold the last reference to the runtime it runs on; dropping it
// there must neither deadlock nor tear the pool down under the running task.
TEST(Runtime, TheLastReferenceMayBeDroppedOnItsOwnPool) {
  // Taken first, so the last check can show the runtime's threads are gone.
  const std::size_t threads_before = thread_count();
  std::promise<void> replied;
  std::promise<void> dropped;
  std::shared_future<void> reference_dropped = dropped.get_future().share();
  // The table outlives the task that reads it, as the real one does.
  std::vector<CommandSpec> table = {
      {"slow_async_cmd", CommandMode::Async,
       [reference_dropped](const Arguments&, const CommandContext&) -> Result<json::OrderedJson> {
         // The body waits until the test has dropped its reference and reports whether that came
         // within ten seconds.
         const bool in_time =
             reference_dropped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
         return json::OrderedJson(in_time);
       }}};
  // Watches the runtime's lifetime without keeping it alive.
  std::weak_ptr<Runtime> weak;
  {
    auto runtime = Runtime::create(1, 1);
    weak = runtime;
    CommandContext context;
    context.runtime = runtime;
    dispatch_command(table, "slow_async_cmd", json::Json::object(), context,
                     [&](const CommandReply& reply) {
                       EXPECT_TRUE(reply.ok);
                       EXPECT_EQ(reply.json, "true") << "the body did not see the reference go";
                       replied.set_value();
                     });
    // The task now holds the only other reference; this one goes while it still runs.
  }
  // Set after the scope ended, so the body returns only once the queued task holds the last
  // reference.
  dropped.set_value();
  EXPECT_EQ(replied.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The runtime must be destroyed after the task finishes on its own pool.
  EXPECT_TRUE(tessavaron::testing::eventually([&] { return weak.expired(); }));
  // Every thread of the runtime has ended, the one that dropped the last reference included.
  EXPECT_TRUE(tessavaron::testing::eventually([&] { return thread_count() <= threads_before; }));
}

}  // namespace
}  // namespace tessavaron
