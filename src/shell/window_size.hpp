#pragma once

// The main window's opening size, apart from GTK so that it is tested without a display.

#include <algorithm>
#include <optional>

#include "config/app_config.hpp"

namespace tessavaron::shell {

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// The configured size, shrunk to the monitor's work area (the screen less its panels) where
// that is smaller: a window taller than the screen puts the presenter's toolbar, at the bottom
// of the view, out of reach wherever the window manager does not shrink it. Never below the
// configured minimum; the configured size when the work area is unknown.
inline WindowSize opening_size(const config::WindowConfig& config,
                               std::optional<WindowSize> work_area) {
  WindowSize size{config.width, config.height};
  if (work_area && work_area->width > 0 && work_area->height > 0) {
    size.width = std::min(size.width, work_area->width);
    size.height = std::min(size.height, work_area->height);
  }
  size.width = std::max(size.width, config.min_width);
  size.height = std::max(size.height, config.min_height);
  return size;
}

}  // namespace tessavaron::shell
