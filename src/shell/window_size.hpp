#pragma once

// The windows' opening sizes, apart from GTK so that it is tested without a display.

#include <algorithm>
#include <optional>

#include "config/app_config.hpp"

namespace tessavaron::shell {

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// The wanted size, shrunk to the monitor's work area where that is smaller; the wanted size when
// the work area is unknown.
inline WindowSize fitted_size(WindowSize wanted, std::optional<WindowSize> work_area) {
  if (work_area && work_area->width > 0 && work_area->height > 0) {
    wanted.width = std::min(wanted.width, work_area->width);
    wanted.height = std::min(wanted.height, work_area->height);
  }
  return wanted;
}

// The configured size, shrunk to the monitor's work area (the screen less its panels) where
// that is smaller: a window taller than the screen puts the presenter's toolbar, at the bottom
// of the view, out of reach wherever the window manager does not shrink it. Never below the
// configured minimum; the configured size when the work area is unknown.
inline WindowSize opening_size(const config::WindowConfig& config,
                               std::optional<WindowSize> work_area) {
  WindowSize size = fitted_size({config.width, config.height}, work_area);
  size.width = std::max(size.width, config.min_width);
  size.height = std::max(size.height, config.min_height);
  return size;
}

}  // namespace tessavaron::shell
