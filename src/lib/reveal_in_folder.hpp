#pragma once

// Showing a file in the desktop's file manager: the one way the program does it.

#include <chrono>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace tessavaron {

// How long the window waits for the file manager to answer over D-Bus.
inline constexpr std::chrono::seconds SHOW_ITEMS_TIMEOUT{3};

// The gdbus arguments of org.freedesktop.FileManager1.ShowItems for the one file.
std::vector<std::string> show_items_arguments(const std::string& path);

// Asks the file manager over D-Bus to show the file selected, waiting at most a few seconds;
// when that fails or takes too long, starts xdg-open on the file's folder and leaves it running
// (only a failure to start it is an error). The path is not checked.
Status reveal_in_folder(const std::string& path);

}  // namespace tessavaron
