#include <span>

#include "program/commands.hpp"
#include "server/state.hpp"
#include "shell/application.hpp"

int main(int argc, char** argv) {
  using namespace tessavaron;
  // The session's state comes first and lives as long as the process: the session commands hold
  // it, and the shell keeps it as the application's managed state.
  auto state = server::ServerState::create();
  auto commands = program::program_commands(state);
  shell::run(std::span<char*>(argv, static_cast<std::size_t>(argc)), std::move(state),
             std::move(commands));
}
