#include "notes/commands.hpp"

#include <iostream>

#include "notes/notes.hpp"

namespace tessavaron::notes {
namespace {

Result<json::OrderedJson> load_notes_command(const Arguments& args, const CommandContext&) {
  auto path = args.path("filePath");
  if (!path) {
    return path.take_error();
  }
  auto notes = load_notes(*path);
  if (!notes) {
    return notes.take_error();
  }
  return note_map_json(*notes);
}

Result<json::OrderedJson> save_note_command(const Arguments& args, const CommandContext&) {
  auto path = args.path("filePath");
  if (!path) {
    return path.take_error();
  }
  auto slide_index = args.uint("slideIndex");
  if (!slide_index) {
    return slide_index.take_error();
  }
  auto text = args.text("text");
  if (!text) {
    return text.take_error();
  }
  if (auto saved = save_note(*path, *slide_index, *text); !saved) {
    return saved.take_error();
  }
  return json::OrderedJson(nullptr);
}

Result<json::OrderedJson> has_sidecar_notes_command(const Arguments& args, const CommandContext&) {
  auto path = args.path("filePath");
  if (!path) {
    return path.take_error();
  }
  return json::OrderedJson(has_sidecar_notes(*path));
}

Result<json::OrderedJson> reload_sidecar_notes_command(const Arguments& args,
                                                       const CommandContext&) {
  auto path = args.path("filePath");
  if (!path) {
    return path.take_error();
  }
  auto notes = reload_sidecar_notes(*path, std::cerr);
  if (!notes) {
    return notes.take_error();
  }
  return note_map_json(*notes);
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
