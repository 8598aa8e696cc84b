#pragma once

// Application information (name, version, identifier, framework version) and the process
// component (exit, restart).

#include "config/app_config.hpp"
#include "shell/ipc_router.hpp"
#include "shell/lifecycle.hpp"

namespace tessavaron::shell {

void register_app_info_builtins(IpcRouter& router, const config::AppConfig& config);
void register_process_builtins(IpcRouter& router, Lifecycle& lifecycle);

}  // namespace tessavaron::shell
