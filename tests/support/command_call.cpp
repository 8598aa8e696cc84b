#include "support/command_call.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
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
  const auto text = json::Json::parse(reply.json, nullptr, false);
  return text.is_string() ? text.get<std::string>() : reply.json;
}

}  // namespace tessavaron::testing
