#pragma once

// The opener: addresses and files to the system's default handler. Its link rule lives in the
// page relay (page_relay.js); here are its two commands.

#include <functional>

#include "lib/runtime.hpp"
#include "shell/ipc_router.hpp"

namespace tessavaron::shell {

// plugin:opener|open_url {url} (within the granted scope) and reveal_item_in_dir {path}.
void register_opener_builtins(IpcRouter& router, Runtime& runtime);

}  // namespace tessavaron::shell
