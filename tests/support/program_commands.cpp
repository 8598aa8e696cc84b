/*
 * Builds the full command registry once, on first call, over its own new server state, and shares
 * it.
 */
#include "support/program_commands.hpp"

#include "program/commands.hpp"
#include "server/state.hpp"

namespace tessavaron::testing {

const CommandRegistry& program_commands() {
  static const CommandRegistry commands = program::program_commands(server::ServerState::create());
  return commands;
}

}  // namespace tessavaron::testing
