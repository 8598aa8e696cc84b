#pragma once

// Application information (name, version, identifier, framework version), the path area's
// directory lookup (the home folder) and the process component (exit, restart).

#include "config/app_config.hpp"
#include "shell/ipc_router.hpp"
#include "shell/lifecycle.hpp"

namespace tessavaron::shell {

void register_app_info_builtins(IpcRouter& router, const config::AppConfig& config);
// "plugin:path|resolve_directory" for the home folder (the framework's directory number 21);
// other directories are refused with a text naming them.
void register_path_builtins(IpcRouter& router);
void register_process_builtins(IpcRouter& router, Lifecycle& lifecycle);

}  // namespace tessavaron::shell
