#pragma once

// libcurl opens its connections without close-on-exec, so a process started while a transfer is
// under way (WebKit starting a web process for a new window) would take the connection with it
// and hold it open after the transfer ends. Handles set up with this open theirs close-on-exec.

#include <curl/curl.h>

namespace tessavaron {

void open_sockets_close_on_exec(CURL* handle);

}  // namespace tessavaron
