#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace tessavaron::narration {

// One way of opening the desktop's sound settings where the microphone is chosen and allowed.
struct SettingsProgram {
  std::string program;
  std::vector<std::string> arguments;

  bool operator==(const SettingsProgram&) const = default;
};

// The sound settings to try, in order: those of the desktop named in `current_desktop` (the
// colon-separated list of XDG_CURRENT_DESKTOP, any letter case) first, then every other known
// one. Each program appears once.
std::vector<SettingsProgram> sound_settings_programs(std::string_view current_desktop);

// How long a started settings program is watched: one that ends with an error within this time
// did not open, and the next one is tried.
inline constexpr std::chrono::milliseconds SETTINGS_START_WATCH{500};

// Opens the desktop's sound settings and returns once one of them is up (or has handed the page
// to an instance already running and ended cleanly); the settings window lives on in a session
// of its own and nothing waits for it to close, the way "start" hands a page to Windows. When
// none can be started, or each ends at once with an error, the error names every attempt.
Status open_microphone_settings();

// The same over an explicit list, for tests.
Status open_first_settings_program(const std::vector<SettingsProgram>& programs,
                                   std::chrono::milliseconds watch);

}  // namespace tessavaron::narration
