#pragma once

// The system clipboard's picture for the page: WebKit hands the main window's page a paste
// event without the pasted picture, so the page asks the shell for it.
//
// Thread use: main thread only.

#include "shell/ipc_router.hpp"

namespace tessavaron::shell {

// plugin:clipboard|read_image → {"type": "image/png", "data": base64 of the PNG}, or null when
// the clipboard holds no picture.
void register_clipboard_builtins(IpcRouter& router);

}  // namespace tessavaron::shell
