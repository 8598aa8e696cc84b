#pragma once

// The built-in commands granted to window `main`: the default sets of the core framework (the
// areas app, event, image, menu, path, resources, tray, webview and window), of the dialog,
// opener, process and updater components. No other window has any grant.

#include <span>
#include <string_view>

namespace tessavaron::config {

std::span<const std::string_view> main_window_grants();

// URL patterns the opener's default set admits ("mailto:*", "tel:*", "http://*", "https://*").
std::span<const std::string_view> opener_url_scope();

}  // namespace tessavaron::config
