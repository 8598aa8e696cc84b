#include "narration/commands.hpp"

namespace tessavaron::narration {

std::vector<CommandSpec> audio_commands() { return {}; }

}  // namespace tessavaron::narration
