#pragma once

#include <vector>

#include "lib/command_bridge.hpp"

namespace tessavaron::notes {

// load_notes, save_note, has_sidecar_notes, reload_sidecar_notes.
std::vector<CommandSpec> notes_commands();

}  // namespace tessavaron::notes
