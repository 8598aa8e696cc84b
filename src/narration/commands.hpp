#pragma once

#include <vector>

#include "lib/command_bridge.hpp"

namespace tessavaron::narration {

// save_audio, load_audio, delete_audio, export_audio, delete_all_audio, list_audio_slides,
// open_microphone_settings.
std::vector<CommandSpec> audio_commands();

}  // namespace tessavaron::narration
