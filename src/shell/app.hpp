#pragma once

// The running application's parts, made once by AppBuilder::run and kept until the process ends.
//
// Thread use: the members are touched on the main thread only, except `runtime`, `state` and
// `handle`, which are shared with the pool.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>

#include "config/app_config.hpp"
#include "lib/runtime.hpp"
#include "server/state.hpp"
#include "shell/components/events.hpp"
#include "shell/components/updater.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/gtk_app_handle.hpp"
#include "shell/ipc_router.hpp"
#include "shell/lifecycle.hpp"
#include "shell/responsiveness.hpp"
#include "shell/windows.hpp"

namespace tessavaron::shell {

struct App {
  config::AppConfig config;
  std::shared_ptr<server::ServerState> state;
  std::shared_ptr<Runtime> runtime;
  GObjectPtr<WebKitWebContext> web_context;  // before the windows, whose views use it
  std::unique_ptr<Windows> windows;
  std::unique_ptr<EventHub> events;
  std::shared_ptr<GtkAppHandle> handle;
  std::unique_ptr<IpcRouter> router;
  std::unique_ptr<Lifecycle> lifecycle;
  std::shared_ptr<UpdaterComponent> updater;       // registered by the setup hook
  std::unique_ptr<Responsiveness> responsiveness;  // watches every window made after it
};

}  // namespace tessavaron::shell
