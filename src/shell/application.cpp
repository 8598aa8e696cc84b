/*
 * Registers four built-in components, the updater setup hook, the session state and the command
 * registry with an AppBuilder. It then builds the configuration on a separate thread, runs the
 * builder and ends the process with the builder's code. The components are registered in the order
 * opener, dialog, clipboard, process, and `run` initialises them in that order. The configuration
 * must exist before `run` is called.
 */
#include "shell/application.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "config/app_config.hpp"
#include "lib/command_bridge.hpp"
#include "lib/startup.hpp"
#include "server/state.hpp"
#include "shell/app.hpp"
#include "shell/app_builder.hpp"
#include "shell/components/app_and_process.hpp"
#include "shell/components/clipboard.hpp"
#include "shell/components/dialogs.hpp"
#include "shell/components/opener.hpp"
#include "shell/components/updater.hpp"

namespace tessavaron::shell {
namespace {

// Registers the update component with the running application.
Status setup_hook(App& app) {
  // The updater is stored in App only after its router entries are registered, so a failed
  // registration leaves app.updater empty and the builder ends the process.
  auto updater =
      std::make_shared<UpdaterComponent>(app.config, *app.runtime, *app.events, *app.lifecycle);
  if (auto registered = updater->register_builtins(*app.router); !registered) {
    return fail("the updater could not be registered: " + registered.error());
  }
  app.updater = std::move(updater);
  return {};
}

bool manage_server_state(AppBuilder& builder, std::shared_ptr<server::ServerState> state) {
  return builder.manage(std::move(state));
}

}  // namespace

void run(std::span<char*> arguments, std::shared_ptr<server::ServerState> state,
         CommandRegistry commands) {
  AppBuilder builder;
  builder
      .component("opener",
                 [](App& app) {
                   register_opener_builtins(*app.router, *app.runtime);
                   return Status();
                 })
      .component("dialog",
                 [](App& app) {
                   // The parent window is looked up each time a dialog opens, through `app`
                   // captured by reference; the App is never freed, so the reference stays valid.
                   register_dialog_builtins(*app.router, [&app] {
                     return app.windows->gtk_window(config::MAIN_WINDOW);
                   });
                   return Status();
                 })
      .component("clipboard",
                 [](App& app) {
                   register_clipboard_builtins(*app.router);
                   return Status();
                 })
      .component("process", [](App& app) {
        register_process_builtins(*app.router, *app.lifecycle);
        return Status();
      });
  builder.setup(setup_hook);
  if (!manage_server_state(builder, std::move(state))) {
    startup::exit_fatally(
        "error while running the application: state for this type is already being managed");
  }
  // The registry lives as long as the process: an asynchronous call may reply after the loop.
  builder.command_handler([commands = std::make_shared<const CommandRegistry>(std::move(commands))](
                              std::string_view name, const json::Json& arguments,
                              const CommandContext& context, ReplyFn reply) {
    return commands->dispatch(name, arguments, context, std::move(reply));
  });

  std::optional<Result<config::AppConfig>> config;
  // The configuration is built on a named thread with a set stack size; the lambda writes into
  // `config` by reference, and `config` is read once the call has returned.
  auto thread = startup::run_on_thread_with_stack(
      startup::CONFIG_THREAD_NAME, startup::CONFIG_THREAD_STACK_BYTES,
      [&config] { config.emplace(config::build_app_config()); });
  if (!thread) {
    startup::exit_fatally(thread.error());
  }
  // Start-up ends in two cases: the thread never filled `config`, or build_app_config failed, in
  // which case its error text is appended.
  if (!config || !config->ok()) {
    startup::exit_fatally("the generated application configuration failed during its creation" +
                          (config ? ": " + config->error() : std::string()));
  }

  const int code = builder.run(std::move(config->value()), arguments);
  // _Exit skips atexit handlers and static destructors, so stdio buffers are flushed by hand
  // first.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace tessavaron::shell
