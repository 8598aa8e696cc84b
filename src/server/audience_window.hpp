#pragma once

// The audience window: a second web-view window on the server's "/audience" page, for the
// projector or a screen share.

#include <chrono>
#include <cstdint>
#include <string>

#include "lib/app_handle.hpp"
#include "lib/result.hpp"

namespace tessavaron::server {

inline constexpr std::string_view AUDIENCE_WINDOW_LABEL = "audience";
inline constexpr std::string_view AUDIENCE_WINDOW_TITLE = "Tessavaron \u2014 Audience";
inline constexpr int AUDIENCE_WINDOW_WIDTH = 1920;
inline constexpr int AUDIENCE_WINDOW_HEIGHT = 1080;
// How long opening waits for a previous audience window to be gone before trying anyway (and
// then failing with the framework's refusal of the taken label).
inline constexpr std::chrono::milliseconds AUDIENCE_CLOSE_WAIT{5000};

std::string audience_url(std::uint16_t port);

// Closes an audience window that is open, waits until its label is free, and opens a new one on
// the given port (not compared with the running server's).
Status open_audience_window(AppHandle& app, std::uint16_t port,
                            std::chrono::milliseconds close_wait = AUDIENCE_CLOSE_WAIT);

// Asks an open audience window to close; no window is no error.
Status close_audience_window(AppHandle& app);

}  // namespace tessavaron::server
