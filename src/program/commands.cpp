/*
 * Builds the program's one command registry by adding each feature's commands in turn. Only the
 * session commands take the shared state, which is moved into them.
 */
#include "program/commands.hpp"

#include <utility>

#include "deck/deck_commands.hpp"
#include "narration/commands.hpp"
#include "notes/commands.hpp"
#include "server/commands.hpp"
#include "skills/commands.hpp"
#include "slides/commands.hpp"

namespace tessavaron::program {

CommandRegistry program_commands(std::shared_ptr<server::ServerState> state) {
  CommandRegistry commands;
  commands.add(server::session_commands(std::move(state)))
      .add(deck::deck_commands())
      .add(slides::library_commands())
      .add(notes::notes_commands())
      .add(narration::audio_commands())
      .add(skills::skill_commands());
  return commands;
}

}  // namespace tessavaron::program
