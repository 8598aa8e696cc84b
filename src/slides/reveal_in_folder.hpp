#pragma once

// Showing a deck file in the desktop's file manager.

#include <string>
#include <vector>

#include "lib/result.hpp"

namespace tessavaron::slides {

// "file://" and the absolute path, percent-encoded except for unreserved characters and "/".
std::string file_uri(const std::string& path);
// The gdbus arguments of org.freedesktop.FileManager1.ShowItems for the one file.
std::vector<std::string> show_items_arguments(const std::string& path);

// Asks the file manager over D-Bus to show the file selected; when that fails, opens the
// file's folder with xdg-open. Waits for the program; its exit status is otherwise ignored. The
// path is not checked.
Status reveal_in_folder(const std::string& path);

}  // namespace tessavaron::slides
