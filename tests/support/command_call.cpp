/*
 * Each helper dispatches by name through program_commands() and blocks on a future or a condition
 * variable for the reply; resolved and rejected wrap call with an expectation on the outcome, and
 * call_all sends every call before waiting for all of their replies.
 */
#include "support/command_call.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

#include "support/program_commands.hpp"

namespace tessavaron::testing {

CommandReply call(std::string_view name, const json::Json& arguments,
                  const CommandContext& context) {
  // Shared with the reply function: an asynchronous reply may come after this call gave up.
  auto settled = std::make_shared<std::promise<CommandReply>>();
  auto reply = settled->get_future();
  program_commands().dispatch(name, arguments, context, [settled](CommandReply answer) {
    settled->set_value(std::move(answer));
  });
  // On a timeout the promise stays alive in the reply function, so a late set_value still has
  // somewhere to go.
  if (reply.wait_for(REPLY_LIMIT) != std::future_status::ready) {
    ADD_FAILURE() << name << " did not answer";
    return {};
  }
  return reply.get();
}

json::Json resolved(std::string_view name, const json::Json& arguments,
                    const CommandContext& context) {
  const CommandReply reply = call(name, arguments, context);
  EXPECT_TRUE(reply.ok) << name << " rejected: " << reply.json;
  if (!reply.ok) {
    return nullptr;
  }
  return json::Json::parse(reply.json);
}

std::string rejected(std::string_view name, const json::Json& arguments,
                     const CommandContext& context) {
  const CommandReply reply = call(name, arguments, context);
  EXPECT_FALSE(reply.ok) << name << " resolved: " << reply.json;
  if (reply.ok) {
    return "";
  }
  // Parsing here does not throw. A rejection whose json is a JSON string answers that string, and
  // anything else, unparseable text included, answers the raw json.
  const auto text = json::Json::parse(reply.json, nullptr, false);
  return text.is_string() ? text.get<std::string>() : reply.json;
}

std::vector<SentReply> call_all(const std::vector<std::pair<std::string, json::Json>>& calls,
                                const CommandContext& context) {
  // Shared with the replies, which may come after this call gave up.
  struct Replies {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<SentReply> received;
  };
  auto replies = std::make_shared<Replies>();
  // Index i is captured so that each reply says which call it answers, since replies may arrive in
  // any order.
  for (std::size_t i = 0; i < calls.size(); ++i) {
    program_commands().dispatch(
        calls[i].first, calls[i].second, context, [replies, i](CommandReply answer) {
          std::lock_guard lock(replies->mutex);
          // The thread is recorded so that a test can check where each reply ran.
          replies->received.push_back({i, std::move(answer), std::this_thread::get_id()});
          replies->changed.notify_all();
        });
  }
  std::unique_lock lock(replies->mutex);
  // The predicate counts the replies so far, which also covers spurious wakeups. On a timeout, the
  // replies received so far are still returned, copied out under the lock.
  if (!replies->changed.wait_for(lock, REPLY_LIMIT,
                                 [&] { return replies->received.size() == calls.size(); })) {
    ADD_FAILURE() << replies->received.size() << " of " << calls.size() << " calls answered";
  }
  return replies->received;
}

}  // namespace tessavaron::testing
