#include "narration/commands.hpp"

#include "narration/microphone_settings.hpp"
#include "narration/recordings.hpp"

namespace tessavaron::narration {
namespace {

using Reply = Result<json::OrderedJson>;

Reply null_or_error(Status status) {
  if (!status) {
    return status.take_error();
  }
  return json::OrderedJson(nullptr);
}

Reply save_audio_command(const Arguments& args, const CommandContext&) {
  auto path = args.path("filePath");
  if (!path) {
    return path.take_error();
  }
  auto slide_index = args.uint("slideIndex");
  if (!slide_index) {
    return slide_index.take_error();
  }
  auto audio = args.text("audioBase64");
  if (!audio) {
    return audio.take_error();
  }
  auto duration = args.uint("durationMs");
  if (!duration) {
    return duration.take_error();
  }
  auto ext = args.text("ext");
  if (!ext) {
    return ext.take_error();
  }
  return null_or_error(save_audio(*path, *slide_index, *audio, *duration, *ext));
}

Reply load_audio_command(const Arguments& args, const CommandContext&) {
  auto path = args.path("filePath");
  if (!path) {
    return path.take_error();
  }
  auto slide_index = args.uint("slideIndex");
  if (!slide_index) {
    return slide_index.take_error();
  }
  auto loaded = load_audio(*path, *slide_index);
  if (!loaded) {
    return loaded.take_error();
  }
  json::OrderedJson reply = json::OrderedJson::object();
  reply["data"] = std::move(loaded->data);
  reply["ext"] = std::move(loaded->ext);
  return reply;
}

Reply delete_audio_command(const Arguments& args, const CommandContext&) {
  auto path = args.path("filePath");
  if (!path) {
    return path.take_error();
  }
  auto slide_index = args.uint("slideIndex");
  if (!slide_index) {
    return slide_index.take_error();
  }
  return null_or_error(delete_audio(*path, *slide_index));
}

Reply export_audio_command(const Arguments& args, const CommandContext&) {
  auto path = args.path("filePath");
  if (!path) {
    return path.take_error();
  }
  auto slide_index = args.uint("slideIndex");
  if (!slide_index) {
    return slide_index.take_error();
  }
  auto dest = args.path("destPath");
  if (!dest) {
    return dest.take_error();
  }
  return null_or_error(export_audio(*path, *slide_index, *dest));
}

Reply delete_all_audio_command(const Arguments& args, const CommandContext&) {
  auto path = args.path("filePath");
  if (!path) {
    return path.take_error();
  }
  return null_or_error(delete_all_audio(*path));
}

Reply list_audio_slides_command(const Arguments& args, const CommandContext&) {
  auto path = args.path("filePath");
  if (!path) {
    return path.take_error();
  }
  auto meta = list_audio_slides(*path);
  if (!meta) {
    return meta.take_error();
  }
  return slides_json(*meta);
}

Reply open_microphone_settings_command(const Arguments&, const CommandContext&) {
  return null_or_error(open_microphone_settings());
}

}  // namespace

std::vector<CommandSpec> audio_commands() {
  return {
      {"save_audio", CommandMode::Sync, save_audio_command},
      {"load_audio", CommandMode::Sync, load_audio_command},
      {"delete_audio", CommandMode::Sync, delete_audio_command},
      {"export_audio", CommandMode::Sync, export_audio_command},
      {"delete_all_audio", CommandMode::Sync, delete_all_audio_command},
      {"list_audio_slides", CommandMode::Sync, list_audio_slides_command},
      {"open_microphone_settings", CommandMode::Sync, open_microphone_settings_command},
  };
}

}  // namespace tessavaron::narration
