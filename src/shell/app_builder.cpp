/*
 * Collects components, a setup hook, the managed session state and a command handler, then builds
 * the App in `run` and enters the GTK loop. `run` first initialises GTK and makes the in-memory
 * web context. It then makes the event hub, the windows, the handle, the responsiveness watcher
 * and the IPC router, wiring them to one another through callbacks that capture a raw App pointer
 * and read its members only when called. Components run in registration order, then each
 * configured window is created, then the setup hook runs, and any failure on the way ends the
 * process. With "--automation" the start-up steps are timed and WebKit automation is turned on.
 */
#include "shell/app_builder.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "lib/startup.hpp"
#include "server/routes/server.hpp"
#include "shell/app.hpp"
#include "shell/components/app_and_process.hpp"
#include "shell/drag_drop.hpp"
#include "shell/main_loop.hpp"
#include "shell/render_policy.hpp"
#include "shell/startup_timing.hpp"
#include "shell/web_context.hpp"

namespace tessavaron::shell {
namespace {

// Reads /proc/self/exe to find the running binary for Lifecycle; on any error it answers an empty
// path instead of failing.
std::filesystem::path running_program() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program;
}

std::span<const std::string_view> grants_for(const config::AppConfig& config,
                                             std::string_view label) {
  // Window `main` has the compiled-in grants; every other window has none.
  if (label == MAIN_WINDOW) {
    return config.main_window_grants;
  }
  return {};
}

// The envelope is JSON-encoded as a string literal, so quotes or newlines in it cannot end the
// script early; the page gets it as `detail`, a string rather than an object.
std::string event_script(const std::string& envelope) {
  return "document.dispatchEvent(new CustomEvent(\"tessavaron:event\", { detail: " +
         json::write_compact(json::Json(envelope)) + " }));";
}

// Tells the page the stand-in release-manifest address, for its fallback update check.
std::string automation_settings_script(const std::string& update_manifest_url) {
  // A property defined with only a value is neither writable nor configurable, and the value is
  // frozen, so page code cannot replace the address once the prelude has run.
  return "Object.defineProperty(window, \"__tessavaronAutomation\", { value: Object.freeze({ "
         "updateManifestUrl: " +
         json::write_compact(json::Json(update_manifest_url)) + " }) });";
}

}  // namespace

// Components are kept in call order and `run` calls them in that order; the name appears only in
// the failure message.
AppBuilder& AppBuilder::component(std::string name, Component component) {
  components_.emplace_back(std::move(name), std::move(component));
  return *this;
}

// A later call replaces the earlier hook, so at most one setup hook runs.
AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

// The check is on a non-null value, so after manage(nullptr) a later call is still accepted.
bool AppBuilder::manage(std::shared_ptr<server::ServerState> state) {
  if (state_) {
    return false;
  }
  state_ = std::move(state);
  return true;
}

// A later call replaces the earlier handler; `run` gives it to the router only when one is set.
AppBuilder& AppBuilder::command_handler(
    std::function<bool(std::string_view, const json::Json&, const CommandContext&, ReplyFn)>
        handler) {
  command_handler_ = std::move(handler);
  return *this;
}

int AppBuilder::run(config::AppConfig config, std::span<char*> arguments) {
  // Only an exact "--automation" counts, so "--automation=1" does not; the arguments are scanned
  // before GTK sees them.
  const bool automation = std::any_of(arguments.begin(), arguments.end(), [](const char* argument) {
    return std::strcmp(argument, "--automation") == 0;
  });
  // Lives until the loop ends: the start-up benchmark's line is printed from the loop.
  std::optional<StartupTiming> startup_timing;
  if (automation) {
    startup_timing.emplace();
  }
  // Records a timing step only in automation mode, and does nothing otherwise.
  const auto note = [&startup_timing](std::string_view step) {
    if (startup_timing) {
      startup_timing->step(step);
    }
  };
  note("run");
  // gtk_init_check may rewrite these copies as it takes out the options it handles; the span's
  // length is not updated.
  int argc = static_cast<int>(arguments.size());
  char** argv = arguments.data();
  // Held from before GTK starts until `release` after the cache policy is applied; its argument is
  // whether a GPU render node was found.
  GlFreeUiProcess gl_free(has_gpu_render_node());
  // Without a display nothing can run, so the process ends here instead of `run` returning a code.
  if (!gtk_init_check(&argc, &argv)) {
    startup::exit_fatally(
        "error while running the application: cannot open a display (is DISPLAY or WAYLAND_DISPLAY "
        "set?)");
  }
  adopt_current_thread_as_main();
  note("gtk-init");

  auto app = std::make_unique<App>();
  app->config = std::move(config);
  // When this yields an address, it replaces every configured updater endpoint and is later handed
  // to the main page as well.
  const auto stand_in_manifest = config::automation_update_manifest_url(
      automation, std::getenv(config::UPDATE_MANIFEST_URL_VARIABLE));
  if (stand_in_manifest) {
    app->config.updater.endpoints = {*stand_in_manifest};
  }
  app->state = state_;
  app->runtime = Runtime::create();
  // The session's broadcasts share large fan-outs with the runtime that serves them.
  server::share_fanout(*app->state, app->runtime);
  std::vector<std::string> restart_arguments;
  app->lifecycle = std::make_unique<Lifecycle>(running_program(), restart_arguments);
  // Captured by the callbacks below. The App is never destroyed, because it is released after the
  // loop, so this pointer stays valid until the process ends.
  App* raw = app.get();

  // Web data stays in memory: the front-end keeps nothing in browser storage, and start-up
  // writes no file.
  app->web_context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
  WebKitWebContext* context = app->web_context.get();
  note("web-context");
  apply_cache_policy(context);
  gl_free.release();
  // The main view is looked up when a request arrives, through `raw`, because `windows` does not
  // exist yet at this point.
  register_app_scheme(context, [raw] { return raw->windows->main_view(); });
  if (automation) {
    enable_automation(context, [raw] { return raw->windows->main_view(); });
  }

  // Events reach a window by running the dispatch script in its relay world, with the window
  // chosen by label when the event is emitted.
  app->events =
      std::make_unique<EventHub>([raw](std::string_view label, const std::string& envelope) {
        raw->windows->run_in_relay_world(label, event_script(envelope));
      });
  WindowHooks hooks;
  // Each page message becomes a router call whose caller is the window label plus the page URI;
  // the router's grant lookup keys on that label.
  hooks.on_message = [raw](std::string_view label, std::string_view uri, std::string_view text,
                           std::function<void(std::string)> reply) {
    raw->router->handle(Caller{std::string(label), std::string(uri)}, text, std::move(reply));
  };
  // Checked for null because `responsiveness` is made after the windows; only the main window's
  // replacement is passed on to it.
  hooks.on_page_gone = [raw](std::string_view label) {
    raw->events->forget_window(label);
    if (raw->responsiveness && label == MAIN_WINDOW) {
      raw->responsiveness->on_main_page_replaced();
    }
  };
  // Closing the main window ends the application with code 0 through the lifecycle, and `run`
  // later reads that code back from it.
  hooks.on_main_window_closed = [raw] { raw->lifecycle->exit(0); };
  hooks.on_window_made = [raw](std::string_view label) {
    if (raw->responsiveness) {
      raw->responsiveness->watch(label);
    }
  };
  app->windows =
      std::make_unique<Windows>(context, automation, std::move(hooks), app->config.window_icon_rgba,
                                app->config.window_icon_size);
  if (stand_in_manifest) {
    app->windows->set_main_page_prelude(automation_settings_script(*stand_in_manifest));
  }
  app->handle = std::make_shared<GtkAppHandle>(*app->windows, *app->events, context);
  app->responsiveness = std::make_unique<Responsiveness>(*app->windows, app->state, *app->events);
  // Work the router hands off is queued with post_to_main, and grants are looked up on each call
  // from the current config.
  app->router = std::make_unique<IpcRouter>(
      CommandContext{app->handle, app->runtime},
      [](std::function<void()> work) { post_to_main(std::move(work)); },
      [raw](std::string_view label) { return grants_for(raw->config, label); });
  if (command_handler_) {
    app->router->set_command_handler(command_handler_);
  }
  // The framework's own areas: events, application information and paths.
  app->events->register_builtins(*app->router);
  register_app_info_builtins(*app->router, app->config);
  register_path_builtins(*app->router);

  // Each component gets the fully wired App; the first failure ends the process with the
  // component's name in the message, so the components after it never run.
  for (auto& [name, component] : components_) {
    if (auto registered = component(*app); !registered) {
      startup::exit_fatally("error while running the application: the " + name +
                            " component failed to initialise: " + registered.error());
    }
  }

  // Every configured window goes through create_main in config order, and a failure ends the
  // process.
  for (const auto& window : app->config.windows) {
    if (auto created = app->windows->create_main(window); !created) {
      startup::exit_fatally("error while setting up the application: " + created.error());
    }
    // Only the window labelled main is timed; the step is noted after it has been created.
    if (startup_timing && window.label == MAIN_WINDOW) {
      note("window-shown");
      startup_timing->watch(app->windows->view(window.label));
    }
    if (window.drag_drop) {
      // Dropped files become events for the window they landed on; the label is copied because
      // `window` is only a loop reference.
      attach_drag_drop(
          app->windows->view(window.label),
          [raw, label = window.label](std::string_view event, const json::Json& payload) {
            raw->events->emit(event, payload, label);
          });
    }
  }
  // Runs after all components and windows exist, so the hook sees a complete App.
  if (setup_) {
    if (auto set_up = setup_(*app); !set_up) {
      startup::exit_fatally("error while setting up the application: " + set_up.error());
    }
  }

  note("main-loop");
  // Blocks until the loop is quit; the code returned is whatever the lifecycle recorded.
  gtk_main();
  const int code = app->lifecycle->exit_code();
  // The app and its threads are left to the process's end, which comes at once.
  static_cast<void>(app.release());
  return code;
}

}  // namespace tessavaron::shell
