#pragma once

// The one web context of the process: the app's own URI scheme serving the embedded front-end
// to window `main`, and, when the WebDriver started us, automation.

#include <webkit2/webkit2.h>

#include <functional>

#include "lib/result.hpp"

namespace tessavaron::shell {

inline constexpr const char* APP_SCHEME = "tessavaron";

// Registers the scheme (secure and CORS-enabled, so the page may fetch and frame the loopback
// server) on the default context. `main_view` answers which view may read the embedded files.
void register_app_scheme(WebKitWebContext* context, std::function<WebKitWebView*()> main_view);

// Removes what pages left in the context's site data (storage, caches, cookies, workers) of every
// site; `done` runs on the main thread when WebKit has answered, with WebKit's error if it
// reported one.
using SiteDataDone = std::function<void(Status)>;
void clear_site_data(WebKitWebContext* context, SiteDataDone done);

// Allows automation and answers the driver's request for a browsing context with the main view.
void enable_automation(WebKitWebContext* context, std::function<WebKitWebView*()> main_view);

}  // namespace tessavaron::shell
