#pragma once

// Calls the program's commands as the front-end does: by name, with one JSON object of arguments,
// through the command bridge, and waits for the call's one reply.

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "lib/command_bridge.hpp"
#include "lib/json.hpp"

namespace tessavaron::testing {

// Long enough for a loaded machine; a command that has not answered by then never will.
inline constexpr std::chrono::seconds REPLY_LIMIT{20};

// The call's reply. A synchronous command replies before dispatch returns; an asynchronous one
// is waited for. A call that does not answer within REPLY_LIMIT fails the test and answers an
// empty rejection.
CommandReply call(std::string_view name, const json::Json& arguments = json::Json::object(),
                  const CommandContext& context = {});

// The reply's JSON when the command resolved; fails the test (and answers null) otherwise.
json::Json resolved(std::string_view name, const json::Json& arguments = json::Json::object(),
                    const CommandContext& context = {});

// The error text when the command rejected; fails the test (and answers "") otherwise.
std::string rejected(std::string_view name, const json::Json& arguments = json::Json::object(),
                     const CommandContext& context = {});

// One reply of `call_all`: which call it answers, what, and on which thread.
struct SentReply {
  std::size_t call = 0;
  CommandReply reply;
  std::thread::id thread;
};

// Sends every call at once, as a page does that does not wait for one reply before the next call,
// and waits for all their replies (REPLY_LIMIT in all; a call that does not answer fails the
// test). Answers the replies in the order they came.
std::vector<SentReply> call_all(const std::vector<std::pair<std::string, json::Json>>& calls,
                                const CommandContext& context);

}  // namespace tessavaron::testing
