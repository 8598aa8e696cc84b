/*
 * Binds the narration operations to named commands. Each body reads its arguments by name, and TRY
 * stops it at the first one that is missing or of the wrong type. It then calls one operation from
 * recordings or microphone settings and turns the outcome into a reply. Bodies with nothing to
 * return pass their status through null_or_error. audio_commands lists every command with its
 * mode: all are Serial except open_microphone_settings, which is Waiting.
 */
#include "narration/commands.hpp"

#include "narration/microphone_settings.hpp"
#include "narration/recordings.hpp"

namespace tessavaron::narration {
namespace {

CommandResult save_audio_command(const Arguments& args, const CommandContext&) {
  auto path = TRY(args.path("filePath"));
  auto slide_index = TRY(args.uint("slideIndex"));
  // The take's text is read where it lies: a copy of it would take as long as its decoding.
  const json::Json* audio = args.optional_value("audioBase64");
  // A missing or non-string value takes the error args.text gives for it, so it reads like any
  // other text argument's error.
  if (audio == nullptr || !audio->is_string()) {
    return args.text("audioBase64").take_error();
  }
  auto duration = TRY(args.uint("durationMs"));
  auto ext = TRY(args.text("ext"));
  // get_ref views the string inside the arguments rather than copying it, so `args` must stay
  // alive until save_audio returns, which it does within this call.
  return null_or_error(
      save_audio(path, slide_index, audio->get_ref<const std::string&>(), duration, ext));
}

CommandResult load_audio_command(const Arguments& args, const CommandContext&) {
  auto path = TRY(args.path("filePath"));
  auto slide_index = TRY(args.uint("slideIndex"));
  // A slide with no recording file is not an error here: the reply then carries empty data
  // together with the extension the take would have.
  auto loaded = TRY(load_audio(path, slide_index));
  json::OrderedJson reply = json::OrderedJson::object();
  reply["data"] = std::move(loaded.data);
  reply["ext"] = std::move(loaded.ext);
  return reply;
}

CommandResult delete_audio_command(const Arguments& args, const CommandContext&) {
  auto path = TRY(args.path("filePath"));
  auto slide_index = TRY(args.uint("slideIndex"));
  return null_or_error(delete_audio(path, slide_index));
}

CommandResult export_audio_command(const Arguments& args, const CommandContext&) {
  auto path = TRY(args.path("filePath"));
  auto slide_index = TRY(args.uint("slideIndex"));
  auto dest = TRY(args.path("destPath"));
  return null_or_error(export_audio(path, slide_index, dest));
}

CommandResult delete_all_audio_command(const Arguments& args, const CommandContext&) {
  auto path = TRY(args.path("filePath"));
  return null_or_error(delete_all_audio(path));
}

CommandResult list_audio_slides_command(const Arguments& args, const CommandContext&) {
  auto path = TRY(args.path("filePath"));
  // The reply has file_path first, then slides. A deck without meta.json lists no slides.
  auto meta = TRY(list_audio_slides(path));
  return slides_json(meta);
}

CommandResult open_microphone_settings_command(const Arguments&, const CommandContext&) {
  return null_or_error(open_microphone_settings());
}

}  // namespace

// open_microphone_settings watches each program it starts for up to SETTINGS_START_WATCH before
// answering.
std::vector<CommandSpec> audio_commands() {
  return {
      {"save_audio", CommandMode::Serial, save_audio_command},
      {"load_audio", CommandMode::Serial, load_audio_command},
      {"delete_audio", CommandMode::Serial, delete_audio_command},
      {"export_audio", CommandMode::Serial, export_audio_command},
      {"delete_all_audio", CommandMode::Serial, delete_all_audio_command},
      {"list_audio_slides", CommandMode::Serial, list_audio_slides_command},
      {"open_microphone_settings", CommandMode::Waiting, open_microphone_settings_command},
  };
}

}  // namespace tessavaron::narration
