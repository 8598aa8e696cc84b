#include <span>
#include <utility>

#include "lib/command_bridge.hpp"
#include "narration/commands.hpp"
#include "notes/commands.hpp"
#include "server/commands.hpp"
#include "server/deck_commands.hpp"
#include "shell/application.hpp"
#include "skills/commands.hpp"
#include "slides/commands.hpp"

int main(int argc, char** argv) {
  using namespace tessavaron;
  // The program is assembled here: every feature hands its commands to the bridge's registry.
  CommandRegistry commands;
  commands.add(server::session_commands())
      .add(server::deck_commands())
      .add(slides::library_commands())
      .add(notes::notes_commands())
      .add(narration::audio_commands())
      .add(skills::skill_commands());
  shell::run(std::span<char*>(argv, static_cast<std::size_t>(argc)), std::move(commands));
}
