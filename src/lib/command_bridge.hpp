#pragma once

// The command bridge: the only way the front-end asks the native side to act. A call names a
// command and carries one JSON object of arguments; the bridge reads the arguments by the
// command's rules, runs its body and settles the reply exactly once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_handle.hpp"
#include "lib/json.hpp"
#include "lib/result.hpp"

namespace tessavaron {

class Runtime;

// A settled reply: `json` is the compact JSON of the result (resolved) or of the error text as a
// JSON string (rejected).
struct CommandReply {
  bool ok = false;
  std::string json;
};
using ReplyFn = std::function<void(CommandReply)>;

// What the framework supplies besides the page's arguments. Shared by value into async tasks. The
// session's state is not here: the commands that need it capture it, typed, where the program is
// assembled.
struct CommandContext {
  std::shared_ptr<AppHandle> app;
  std::shared_ptr<Runtime> runtime;
};

// Reads one call's arguments by the bridge's type rules. Every error names the key and the
// command, so a body simply hands it up: `auto path = TRY(args.text("filePath"));`. A caller whose
// texts are fixed elsewhere puts its own in place: `args.text("url").or_error("missing `url`")`.
// Arguments that are not an object hold no keys.
class Arguments {
 public:
  Arguments(std::string_view command, const json::Json& arguments)
      : command_(command), arguments_(arguments) {}

  std::string_view command() const { return command_; }

  Result<std::string> text(std::string_view key) const;
  // A text that names a file or folder. One holding a NUL byte is refused here, before any file
  // work: the system calls would see only the part before it, another path than the one checked
  // ("thesis.odt\0.html" would pass a deck's extension test and name thesis.odt).
  Result<std::string> path(std::string_view key) const;
  Result<std::uint64_t> uint(std::string_view key) const;
  Result<std::uint16_t> port(std::string_view key) const;
  Result<std::optional<std::uint16_t>> optional_port(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  Result<bool> flag(std::string_view key) const;
  // Missing or null is none; otherwise an integer that fits an `int`.
  Result<std::optional<int>> optional_int(std::string_view key) const;
  // The raw value, for one whose shape the caller reads itself; null when missing or null.
  const json::Json* optional_value(std::string_view key) const;
  // The arguments nested under `key`, when it holds an object.
  std::optional<Arguments> object(std::string_view key) const;

 private:
  Result<const json::Json*> required(std::string_view key) const;
  // The required value of `key` by `check`'s type rule; a mismatch names the key and the command.
  template <class T>
  Result<T> required_as(std::string_view key, Result<T> (*check)(const json::Json&)) const;
  Error invalid(std::string_view key, std::string_view reason) const;

  std::string_view command_;
  const json::Json& arguments_;
};

// Sync runs inside the call, on the caller's thread. Serial runs off the caller's thread on the
// runtime's one thread for the per-user data folder, one at a time in the order the calls arrived,
// which is what lets the library, notes and audio commands rewrite their files without locks
// while the window goes on (a deck of 10 MB read, a note of 50 MB written). Async runs as a task
// on the runtime's pool for blocking work, in no order among other calls. Ordered is asynchronous
// too, but runs on one serial lane in the order the calls arrived, and never waits behind
// blocking work: for messages whose order viewers see. Waiting is for a body that waits on the
// network or on another program and touches no file of the per-user data folder: it runs on a
// thread of its own, in no order, so that neither the window nor any other command waits with it.
enum class CommandMode { Sync, Serial, Async, Ordered, Waiting };

// What a command's body answers: its JSON value, or the error text the page is given.
using CommandResult = Result<json::OrderedJson>;

// The answer of a command that has nothing to return: null, or the failure it met.
CommandResult null_or_error(Status status);

using CommandBody = std::function<CommandResult(const Arguments&, const CommandContext&)>;

struct CommandSpec {
  std::string_view name;
  CommandMode mode;
  CommandBody body;
};

// Handles one call over a table. Synchronous commands (and every command, when the context has
// no runtime) run and reply before this returns; the others are handed to the runtime (the data
// folder's thread, the blocking pool, the ordered lane or a thread for the wait) and reply from
// there, so the table must outlive them. Returns false (after rejecting the call
// with "Command {} not found") when the name matches no command.
bool dispatch_command(std::span<const CommandSpec> table, std::string_view name,
                      const json::Json& arguments, const CommandContext& context, ReplyFn reply);

// The commands the program answers. Each feature hands its table over where the program is
// assembled, so this folder knows none of them. Kept for as long as calls may still reply.
class CommandRegistry {
 public:
  CommandRegistry& add(std::vector<CommandSpec> commands);

  std::span<const CommandSpec> commands() const { return commands_; }
  bool dispatch(std::string_view name, const json::Json& arguments, const CommandContext& context,
                ReplyFn reply) const {
    return dispatch_command(commands_, name, arguments, context, std::move(reply));
  }

 private:
  std::vector<CommandSpec> commands_;
};

// The reply of a finished body.
CommandReply encode_reply(const CommandResult& result);

}  // namespace tessavaron
