#pragma once

// The two native dialogs of the library: open a deck file, pick a folder to watch. They block
// the calling worker thread until the user answers.

#include <optional>
#include <string>

#include "lib/app_handle.hpp"
#include "lib/result.hpp"

namespace tessavaron::slides {

// The chosen path, or nullopt when the dialog was cancelled.
Result<std::optional<std::string>> open_file(AppHandle& app);
Result<std::optional<std::string>> pick_folder(AppHandle& app);

}  // namespace tessavaron::slides
