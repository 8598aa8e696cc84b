/*
 * Builds the program's one command table on first use, joining each feature's commands in a fixed
 * order.
 */
#include "lib/command_bridge.hpp"
#include "narration/commands.hpp"
#include "notes/commands.hpp"
#include "server/commands.hpp"
#include "server/deck_commands.hpp"
#include "skills/commands.hpp"
#include "slides/commands.hpp"

namespace tessavaron {

std::span<const CommandSpec> command_table() {
  // A local static is built once, and the language makes its initialisation thread-safe. It lives
  // until exit, so the span and the spec pointers held by tasks stay valid.
  static const std::vector<CommandSpec> table = [] {
    std::vector<CommandSpec> all;
    // Each feature's vector is copied into `part` and moved from there. Because the order is
    // fixed, an earlier feature wins a name clash.
    for (auto part :
         {server::session_commands(), server::deck_commands(), slides::library_commands(),
          notes::notes_commands(), narration::audio_commands(), skills::skill_commands()}) {
      all.insert(all.end(), std::make_move_iterator(part.begin()),
                 std::make_move_iterator(part.end()));
    }
    return all;
  }();
  return table;
}

}  // namespace tessavaron
