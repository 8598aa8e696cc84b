/*
 * Builds the library's command table. Each slides function is wrapped as a body that reads its
 * named arguments, calls the function and turns its result into JSON. Small helpers map the usual
 * shapes: text, optional text as text or null, and Status as null. Failures from TRY or from the
 * called function become the command's failure. Two factories make families of bodies: one for
 * actions on a single path, and one for native dialogs that need the application window from the
 * context.
 */
#include "slides/commands.hpp"

#include "lib/reveal_in_folder.hpp"
#include "slides/deck_download.hpp"
#include "slides/file_dialogs.hpp"
#include "slides/onboarding.hpp"
#include "slides/recent_files.hpp"
#include "slides/sample_deck.hpp"
#include "slides/watched_folders.hpp"

namespace tessavaron::slides {
namespace {

CommandResult text_or_error(Result<std::string> text) {
  auto value = TRY(std::move(text));
  return json::OrderedJson(std::move(value));
}

// An empty optional, such as a cancelled dialog, becomes JSON null, not an empty string.
CommandResult optional_text_or_error(Result<std::optional<std::string>> text) {
  auto value = TRY(std::move(text));
  if (!value) {
    return json::OrderedJson(nullptr);
  }
  return json::OrderedJson(std::move(*value));
}

// A command that runs `action` on its one path argument `key` and answers null once it succeeded.
CommandBody null_after_path_action(std::string_view key, Status (*action)(const std::string&)) {
  // `key` is captured as a string_view, so its text must outlive the command table, as the string
  // literals passed below do.
  return [key, action](const Arguments& args, const CommandContext&) -> CommandResult {
    auto path = TRY(args.path(key));
    return null_or_error(action(path));
  };
}

// A command that shows the dialog `ask` on the application's window and answers the path chosen,
// or null when the dialog was cancelled.
CommandBody dialog_command(Result<std::optional<std::string>> (*ask)(AppHandle&)) {
  return [ask](const Arguments&, const CommandContext& context) -> CommandResult {
    // Without an application handle the dialog cannot be shown, so the command fails instead of
    // using a null handle.
    if (!context.app) {
      return fail("No application window to show a dialog on");
    }
    return optional_text_or_error(ask(*context.app));
  };
}

CommandResult add_recent_file_command(const Arguments& args, const CommandContext&) {
  auto path = TRY(args.path("path"));
  // Both arguments are read before anything is stored, so a failed read of slideCount ends the
  // command before add_recent_file runs.
  auto slide_count = TRY(args.uint("slideCount"));
  return null_or_error(add_recent_file(path, slide_count));
}

CommandResult get_recent_files_command(const Arguments&, const CommandContext&) {
  auto files = TRY(get_recent_files());
  return recent_files_json(files);
}

CommandResult get_watched_folders_command(const Arguments&, const CommandContext&) {
  auto folders = TRY(get_watched_folders());
  // The folders keep the order get_watched_folders gives them, and an empty list gives [].
  json::OrderedJson list = json::OrderedJson::array();
  for (auto& folder : folders) {
    list.push_back(std::move(folder));
  }
  return list;
}

CommandResult scan_watched_folders_command(const Arguments&, const CommandContext&) {
  // scan_watched_folders answers no Result, so this command has no failure path of its own.
  return recent_files_json(scan_watched_folders());
}

CommandResult download_presentation_command(const Arguments& args, const CommandContext&) {
  auto url = TRY(args.text("url"));
  return text_or_error(download_presentation(url));
}

CommandResult load_sample_presentation_command(const Arguments&, const CommandContext&) {
  return text_or_error(load_sample_presentation());
}

CommandResult get_onboarding_complete_command(const Arguments&, const CommandContext&) {
  return json::OrderedJson(get_onboarding_complete());
}

CommandResult set_onboarding_complete_command(const Arguments&, const CommandContext&) {
  return null_or_error(set_onboarding_complete());
}

}  // namespace

// The two dialog commands run as Async, download, reveal and the git and version checks as
// Waiting, and the rest as Serial.
std::vector<CommandSpec> library_commands() {
  return {
      {"add_recent_file", CommandMode::Serial, add_recent_file_command},
      {"get_recent_files", CommandMode::Serial, get_recent_files_command},
      {"remove_recent_file", CommandMode::Serial,
       null_after_path_action("path", remove_recent_file)},
      {"delete_file", CommandMode::Serial, null_after_path_action("path", delete_file)},
      {"add_watched_folder", CommandMode::Serial,
       null_after_path_action("folder", add_watched_folder)},
      {"remove_watched_folder", CommandMode::Serial,
       null_after_path_action("folder", remove_watched_folder)},
      {"get_watched_folders", CommandMode::Serial, get_watched_folders_command},
      {"scan_watched_folders", CommandMode::Serial, scan_watched_folders_command},
      {"download_presentation", CommandMode::Waiting, download_presentation_command},
      {"load_sample_presentation", CommandMode::Serial, load_sample_presentation_command},
      {"get_onboarding_complete", CommandMode::Serial, get_onboarding_complete_command},
      {"set_onboarding_complete", CommandMode::Serial, set_onboarding_complete_command},
      {"reveal_in_folder", CommandMode::Waiting, null_after_path_action("path", reveal_in_folder)},
      {"open_file", CommandMode::Async, dialog_command(open_file)},
      {"pick_folder", CommandMode::Async, dialog_command(pick_folder)},
  };
}

}  // namespace tessavaron::slides
