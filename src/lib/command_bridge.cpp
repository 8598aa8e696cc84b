/*
 * Reads one call's JSON arguments by typed rules and routes a named command to its body. Each
 * required reader goes through required() and required_as(), so a missing key or a failed type
 * check becomes one error naming both key and command; the optional readers treat a missing key
 * and a null value alike as none. dispatch_command looks the name up, and run_body turns the
 * body's result, or anything it throws, into a CommandReply. The reply is sent at once, or from a
 * task that the command's mode sends to one of the runtime's lanes.
 */
#include "lib/command_bridge.hpp"

#include <iterator>
#include <limits>

#include "lib/runtime.hpp"

namespace tessavaron {

// Every reader's failure is worded here, as "invalid args `key` for command `name`: reason".
Error Arguments::invalid(std::string_view key, std::string_view reason) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
              "`: " + std::string(reason));
}

// A key holding null counts as present here, unlike in optional_value. Arguments that are not an
// object hold no keys, so every key is missing.
Result<const json::Json*> Arguments::required(std::string_view key) const {
  if (arguments_.is_object()) {
    if (auto it = arguments_.find(key); it != arguments_.end()) {
      return &*it;
    }
  }
  // The reason repeats the command and the key, so for key `url` of command `fetch` the text ends
  // "command fetch missing required key url".
  return invalid(key,
                 "command " + std::string(command_) + " missing required key " + std::string(key));
}

template <class T>
Result<T> Arguments::required_as(std::string_view key,
                                 Result<T> (*check)(const json::Json&)) const {
  // TRY hands the missing-key error up unchanged: invalid() has already worded it, so it is not
  // wrapped a second time.
  const json::Json* value = TRY(required(key));
  auto checked = check(*value);
  if (!checked) {
    // The type rule's own text becomes the reason, so the page sees both what was wrong and which
    // key held it.
    return invalid(key, checked.error());
  }
  return checked;
}

Result<std::string> Arguments::text(std::string_view key) const {
  return required_as(key, json::as_text);
}

Result<std::string> Arguments::path(std::string_view key) const {
  auto value = TRY(text(key));
  if (value.find('\0') != std::string::npos) {
    return invalid(key, "a path may not hold a NUL byte");
  }
  return value;
}

Result<std::uint64_t> Arguments::uint(std::string_view key) const {
  return required_as(key, json::as_uint);
}

namespace {
// Accepts any JSON integer from 0 to 65535. 70000 and -1 both get "invalid value: integer `…`,
// expected u16". A string or a fraction gets the "invalid type" text instead.
Result<std::uint16_t> read_port(const json::Json& value) {
  if (value.is_number_integer() || value.is_number_unsigned()) {
    // An unsigned value skips the sign test; a signed one must be non-negative before it is read
    // as unsigned.
    if (value.is_number_unsigned() || value.get<std::int64_t>() >= 0) {
      const auto number = value.get<std::uint64_t>();
      if (number <= std::numeric_limits<std::uint16_t>::max()) {
        return static_cast<std::uint16_t>(number);
      }
    }
    return fail("invalid value: integer `" + value.dump() + "`, expected u16");
  }
  return fail("invalid type: " + json::describe_unexpected(value) + ", expected u16");
}
}  // namespace

Result<std::uint16_t> Arguments::port(std::string_view key) const {
  return required_as(key, read_port);
}

Result<std::optional<std::uint16_t>> Arguments::optional_port(std::string_view key) const {
  const json::Json* value = optional_value(key);
  // Missing or null is none, not an error. A present value is held to the same u16 rule as port().
  if (value == nullptr) {
    return std::optional<std::uint16_t>();
  }
  auto port = read_port(*value);
  if (!port) {
    return invalid(key, port.error());
  }
  return std::optional<std::uint16_t>(*port);
}

Result<double> Arguments::number(std::string_view key) const {
  return required_as(key, json::as_number);
}

Result<bool> Arguments::flag(std::string_view key) const { return required_as(key, json::as_flag); }

Result<std::optional<int>> Arguments::optional_int(std::string_view key) const {
  const json::Json* value = optional_value(key);
  if (value == nullptr) {
    return std::optional<int>();
  }
  // Fractions are refused as a wrong type, even one with no fractional part, such as 3.0.
  if (!value->is_number_integer()) {
    return invalid(key, "invalid type: " + json::describe_unexpected(*value) + ", expected i32");
  }
  // An unsigned 3000000000 exceeds INT_MAX and is refused. A signed -5 fits.
  const bool fits = value->is_number_unsigned()
                        ? value->get<std::uint64_t>() <= std::numeric_limits<int>::max()
                        : value->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                              value->get<std::int64_t>() <= std::numeric_limits<int>::max();
  if (!fits) {
    return invalid(key, "invalid value: integer `" + value->dump() + "`, expected i32");
  }
  return std::optional<int>(value->get<int>());
}

const json::Json* Arguments::optional_value(std::string_view key) const {
  if (!arguments_.is_object()) {
    return nullptr;
  }
  auto it = arguments_.find(key);
  // A key holding null is answered exactly like a missing one.
  return it == arguments_.end() || it->is_null() ? nullptr : &*it;
}

std::optional<Arguments> Arguments::object(std::string_view key) const {
  const json::Json* value = optional_value(key);
  // A value that is not an object is none rather than an error. The nested Arguments keeps the
  // command's name and refers into the same JSON, so it lives no longer than the outer arguments.
  if (value == nullptr || !value->is_object()) {
    return std::nullopt;
  }
  return Arguments(command_, *value);
}

CommandResult null_or_error(Status status) {
  // On failure TRY returns the status's error as the result; on success the answer is JSON null.
  TRY(std::move(status));
  return json::OrderedJson(nullptr);
}

CommandReply encode_reply(const CommandResult& result) {
  if (result) {
    return CommandReply{true, json::write_compact(*result)};
  }
  // The error text is written as a JSON string, so "no such file" reaches the page as "\"no such
  // file\"".
  return CommandReply{false, json::write_compact(json::OrderedJson(result.error()))};
}

namespace {
// A body that throws (it should not) still answers its call, and nothing escapes into the
// framework's callbacks.
CommandReply run_body(const CommandSpec& spec, const json::Json& arguments,
                      const CommandContext& context) {
  // The reader borrows the name and the arguments; in an async task both come from the task's own
  // captures.
  Arguments reader(spec.name, arguments);
  try {
    return encode_reply(spec.body(reader, context));
  } catch (const std::exception& error) {
    return encode_reply(fail(error.what()));
  } catch (...) {
    return encode_reply(fail("unknown exception"));
  }
}

const CommandSpec* find_command(std::span<const CommandSpec> table, std::string_view name) {
  // Names are 9 to 24 bytes; comparing the length first rejects most misses at once.
  for (const auto& spec : table) {
    if (spec.name.size() == name.size() && spec.name == name) {
      return &spec;
    }
  }
  return nullptr;
}
}  // namespace

// Appended in the order given, with no check for repeated names. find_command returns the first
// match, so an earlier command hides a later one of the same name.
CommandRegistry& CommandRegistry::add(std::vector<CommandSpec> commands) {
  commands_.insert(commands_.end(), std::make_move_iterator(commands.begin()),
                   std::make_move_iterator(commands.end()));
  return *this;
}

bool dispatch_command(std::span<const CommandSpec> table, std::string_view name,
                      const json::Json& arguments, const CommandContext& context, ReplyFn reply) {
  const CommandSpec* spec = find_command(table, name);
  if (spec == nullptr) {
    // The call is rejected through reply before false is returned, so even an unknown name is
    // answered.
    reply(CommandReply{false, json::write_compact(json::OrderedJson("Command " + std::string(name) +
                                                                    " not found"))});
    return false;
  }
  // Without a runtime, every mode runs inline.
  if (spec->mode == CommandMode::Sync || !context.runtime) {
    reply(run_body(*spec, arguments, context));
    return true;
  }
  // Nobody waits for the task; it owns copies of everything it reads and answers exactly once.
  auto task = [spec, arguments, context, reply = std::move(reply)] {
    reply(run_body(*spec, arguments, context));
  };
  switch (spec->mode) {
    case CommandMode::Serial:
      context.runtime->post_serial(std::move(task));
      break;
    case CommandMode::Ordered:
      context.runtime->post_ordered(std::move(task));
      break;
    case CommandMode::Waiting:
      context.runtime->post_waiting(std::move(task));
      break;
    // Only Async reaches this branch, since Sync has already returned above.
    default:
      context.runtime->post_blocking(std::move(task));
      break;
  }
  return true;
}

}  // namespace tessavaron
