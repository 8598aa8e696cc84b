/*
 * Registers router builtins for application information, the home-folder lookup, and process exit
 * and restart. Each information answer is encoded once at registration and replayed on every call.
 * The path and restart builtins go through sync_builtin, while exit replies itself before asking
 * the lifecycle to end the application.
 */
#include "shell/components/app_and_process.hpp"

#include <webkit2/webkit2.h>

#include "lib/data_dir.hpp"

namespace tessavaron::shell {
namespace {

// The reply is encoded once here, and every call sends that same answer whatever its arguments.
Builtin constant(const json::OrderedJson& value) {
  return [answer = encode_reply(value)](const Arguments&, const Caller&, const ReplyFn& reply) {
    reply(answer);
  };
}

// Reports the WebKit library version found at run time, as major.minor.micro.
std::string framework_version() {
  return std::to_string(webkit_get_major_version()) + "." +
         std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

}  // namespace

void register_app_info_builtins(IpcRouter& router, const config::AppConfig& config) {
  router.add_builtin("plugin:app|version", constant(config.version));
  router.add_builtin("plugin:app|name", constant(config.product_name));
  router.add_builtin("plugin:app|identifier", constant(config.identifier));
  router.add_builtin("plugin:app|framework_version", constant(framework_version()));
  // The program is not installed from a package format the updater would need to know.
  router.add_builtin("plugin:app|bundle_type", constant(nullptr));
  // App-level listeners serve platform events this desktop program never has.
  router.add_builtin("plugin:app|register_listener", constant(nullptr));
  router.add_builtin("plugin:app|remove_listener", constant(nullptr));
}

void register_path_builtins(IpcRouter& router) {
  // The library's path box opens "~/…" texts as local decks and needs the folder "~" names.
  constexpr std::uint64_t HOME_DIRECTORY = 21;
  router.add_builtin(
      "plugin:path|resolve_directory",
      sync_builtin([](const Arguments& args, const Caller&) -> Result<json::OrderedJson> {
        // A missing `directory` becomes 0 and is refused like any other number that is not 21.
        if (args.uint("directory").value_or(0) != HOME_DIRECTORY) {
          return fail("unknown path: only the home folder is known");
        }
        auto home = TRY(home_dir());
        return json::OrderedJson(home.string());
      }));
}

void register_process_builtins(IpcRouter& router, Lifecycle& lifecycle) {
  router.add_builtin("plugin:process|exit", [&lifecycle](const Arguments& args, const Caller&,
                                                         const ReplyFn& reply) {
    // `code` may be left out, which gives 0; a value that is not an integer is answered as an
    // error, and the process keeps running.
    auto code = args.optional_int("code").or_error("invalid `code`: expected an integer");
    if (!code) {
      return reply(encode_reply(code.take_error()));
    }
    // The reply goes out before the exit, so the page gets its answer before the lifecycle ends
    // the application.
    reply(encode_reply(json::OrderedJson(nullptr)));
    lifecycle.exit(code->value_or(0));
  });
  router.add_builtin(
      "plugin:process|restart",
      sync_builtin([&lifecycle](const Arguments&, const Caller&) -> Result<json::OrderedJson> {
        // A failed restart is returned as the call's error; on success the answer is null.
        TRY(lifecycle.restart());
        return json::OrderedJson(nullptr);
      }));
}

}  // namespace tessavaron::shell
