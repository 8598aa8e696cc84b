#pragma once

#include <string>
#include <vector>

#include "lib/result.hpp"

namespace tessavaron::narration {

// The desktop's sound settings, where the microphone is chosen and allowed: GNOME's control
// centre on its sound panel.
inline constexpr const char* kSoundSettingsProgram = "gnome-control-center";

// Starts the sound settings and returns once they are handed to the system. The settings window
// lives on in a session of its own; nothing waits for it to close, the way "start" hands a page
// to Windows and returns.
Status open_microphone_settings();

// The launch itself, for any program and arguments (no shell in between): an error when the
// program cannot be started, naming `program` in the message.
Status start_detached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace tessavaron::narration
