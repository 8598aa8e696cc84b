#include "support/program_commands.hpp"

#include "narration/commands.hpp"
#include "notes/commands.hpp"
#include "server/commands.hpp"
#include "server/deck_commands.hpp"
#include "skills/commands.hpp"
#include "slides/commands.hpp"

namespace tessavaron::testing {

const CommandRegistry& program_commands() {
  static const CommandRegistry commands = [] {
    CommandRegistry all;
    all.add(server::session_commands())
        .add(server::deck_commands())
        .add(slides::library_commands())
        .add(notes::notes_commands())
        .add(narration::audio_commands())
        .add(skills::skill_commands());
    return all;
  }();
  return commands;
}

}  // namespace tessavaron::testing
