/*
 * Registers the notes commands. Each call to notes_commands makes one NotesStore and shares it
 * among load_notes, save_note and reload_sidecar_notes. on_store adapts each store-taking body to
 * the common command signature, while has_sidecar_notes needs no store. Every body reads filePath
 * first and replies with note_map_json, a bool or null.
 */
#include "notes/commands.hpp"

#include <iostream>

#include "notes/notes.hpp"

namespace tessavaron::notes {
namespace {

CommandResult load_notes_command(NotesStore& store, const Arguments& args) {
  auto path = TRY(args.path("filePath"));
  auto notes = TRY(store.load(path));
  return note_map_json(notes);
}

CommandResult save_note_command(NotesStore& store, const Arguments& args) {
  auto path = TRY(args.path("filePath"));
  auto slide_index = TRY(args.uint("slideIndex"));
  // The note's text is read where it lies: a note may be 50 MB.
  const json::Json* text = args.optional_value("text");
  // A missing or non-string value takes args.text's own error. The note is passed on by reference
  // and never copied.
  if (text == nullptr || !text->is_string()) {
    return args.text("text").take_error();
  }
  TRY(store.save(path, slide_index, text->get_ref<const std::string&>()));
  return json::OrderedJson(nullptr);
}

CommandResult has_sidecar_notes_command(const Arguments& args, const CommandContext&) {
  auto path = TRY(args.path("filePath"));
  return json::OrderedJson(has_sidecar_notes(path));
}

CommandResult reload_sidecar_notes_command(NotesStore& store, const Arguments& args) {
  auto path = TRY(args.path("filePath"));
  // Passes standard error as the stream that reload reports to.
  auto notes = TRY(store.reload(path, std::cerr));
  return note_map_json(notes);
}

// A command of the table over the one store the table's commands share.
CommandBody on_store(std::shared_ptr<NotesStore> store,
                     CommandResult (*body)(NotesStore&, const Arguments&)) {
  // The lambda holds its own shared_ptr, so the store lives as long as any command built on it.
  return [store = std::move(store), body](const Arguments& args, const CommandContext&) {
    return body(*store, args);
  };
}

}  // namespace

std::vector<CommandSpec> notes_commands() {
  // Two calls give two independent stores; commands from different calls share nothing.
  auto store = std::make_shared<NotesStore>();
  return {
      {"load_notes", CommandMode::Serial, on_store(store, load_notes_command)},
      {"save_note", CommandMode::Serial, on_store(store, save_note_command)},
      {"has_sidecar_notes", CommandMode::Serial, has_sidecar_notes_command},
      {"reload_sidecar_notes", CommandMode::Serial, on_store(store, reload_sidecar_notes_command)},
  };
}

}  // namespace tessavaron::notes
