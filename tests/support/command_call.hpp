#pragma once

// Calls the program's commands as the front-end does: by name, with one JSON object of arguments,
// through the command bridge, and waits for the call's one reply.

#include <chrono>
#include <string>
#include <string_view>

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

}  // namespace tessavaron::testing
