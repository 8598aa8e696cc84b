#include "notes/commands.hpp"

#include <iostream>

#include "notes/notes.hpp"

namespace tessavaron::notes {
namespace {

CommandResult load_notes_command(const Arguments& args, const CommandContext&) {
  auto path = TRY(args.path("filePath"));
  auto notes = TRY(load_notes(path));
  return note_map_json(notes);
}

CommandResult save_note_command(const Arguments& args, const CommandContext&) {
  auto path = TRY(args.path("filePath"));
  auto slide_index = TRY(args.uint("slideIndex"));
  auto text = TRY(args.text("text"));
  TRY(save_note(path, slide_index, text));
  return json::OrderedJson(nullptr);
}

CommandResult has_sidecar_notes_command(const Arguments& args, const CommandContext&) {
  auto path = TRY(args.path("filePath"));
  return json::OrderedJson(has_sidecar_notes(path));
}

CommandResult reload_sidecar_notes_command(const Arguments& args, const CommandContext&) {
  auto path = TRY(args.path("filePath"));
  auto notes = TRY(reload_sidecar_notes(path, std::cerr));
  return note_map_json(notes);
}

}  // namespace

std::vector<CommandSpec> notes_commands() {
  return {
      {"load_notes", CommandMode::Sync, load_notes_command},
      {"save_note", CommandMode::Sync, save_note_command},
      {"has_sidecar_notes", CommandMode::Sync, has_sidecar_notes_command},
      {"reload_sidecar_notes", CommandMode::Sync, reload_sidecar_notes_command},
  };
}

}  // namespace tessavaron::notes
