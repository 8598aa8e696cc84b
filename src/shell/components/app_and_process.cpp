#include "shell/components/app_and_process.hpp"

#include <webkit2/webkit2.h>

#include <limits>

#include "lib/data_dir.hpp"

namespace tessavaron::shell {
namespace {

Builtin constant(json::Json value) {
  return [value = std::move(value)](const json::Json&, const Caller&, BuiltinReply reply) {
    reply(value);
  };
}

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
  constexpr int HOME_DIRECTORY = 21;
  router.add_builtin("plugin:path|resolve_directory", [](const json::Json& args, const Caller&,
                                                         BuiltinReply reply) {
    auto it = args.is_object() ? args.find("directory") : args.end();
    if (it == args.end() || !it->is_number_integer() || it->get<int>() != HOME_DIRECTORY) {
      reply(fail("unknown path: only the home folder is known"));
      return;
    }
    auto home = home_dir();
    if (!home) {
      reply(fail(home.error()));
      return;
    }
    reply(json::Json(home->string()));
  });
}

void register_process_builtins(IpcRouter& router, Lifecycle& lifecycle) {
  router.add_builtin("plugin:process|exit", [&lifecycle](const json::Json& args, const Caller&,
                                                         BuiltinReply reply) {
    int code = 0;
    if (args.is_object()) {
      if (auto it = args.find("code"); it != args.end() && !it->is_null()) {
        if (!it->is_number_integer() || it->get<std::int64_t>() < std::numeric_limits<int>::min() ||
            it->get<std::int64_t>() > std::numeric_limits<int>::max()) {
          return reply(fail("invalid `code`: expected an integer"));
        }
        code = static_cast<int>(it->get<std::int64_t>());
      }
    }
    reply(json::Json(nullptr));
    lifecycle.exit(code);
  });
  router.add_builtin("plugin:process|restart",
                     [&lifecycle](const json::Json&, const Caller&, BuiltinReply reply) {
                       auto restarted = lifecycle.restart();
                       if (!restarted) return reply(restarted.take_error());
                       reply(json::Json(nullptr));
                     });
}

}  // namespace tessavaron::shell
