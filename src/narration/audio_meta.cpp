/*
 * Reads and writes a deck's narration record, a meta.json that holds the deck's file path and, per
 * slide key, the recording's duration, time and file extension. The folder is the config
 * directory, then "audio", then the deck key. The audio files sit beside meta.json, named by slide
 * index and extension. The parse and text functions convert between the JSON and AudioMeta in both
 * directions, and the load and write functions go through that folder.
 */
#include "narration/audio_meta.hpp"

#include <system_error>

#include "lib/data_dir.hpp"
#include "lib/deck_key.hpp"
#include "lib/file_io.hpp"
#include "lib/json.hpp"
#include "lib/store_file.hpp"

namespace tessavaron::narration {
namespace {

constexpr std::string_view META_FIELDS[] = {"file_path", "slides"};
constexpr json::RecordReader::Shape AUDIO_META_SHAPE{"AudioMeta", META_FIELDS};
constexpr std::string_view INFO_FIELDS[] = {"duration_ms", "recorded_at", "ext"};
constexpr json::RecordReader::Shape SLIDE_AUDIO_INFO_SHAPE{"SlideAudioInfo", INFO_FIELDS};

Result<SlideAudioInfo> parse_slide_audio_info(const json::Json& value) {
  auto reader = TRY(json::RecordReader::open(value, SLIDE_AUDIO_INFO_SHAPE));
  auto duration = TRY(reader.uint("duration_ms"));
  auto recorded_at = TRY(reader.text("recorded_at"));
  auto ext = TRY(reader.optional_text("ext"));
  // Without `ext` the info takes DEFAULT_AUDIO_EXT. A given `ext` must pass is_valid_audio_ext, or
  // the record fails.
  SlideAudioInfo info{duration, std::move(recorded_at), std::string(DEFAULT_AUDIO_EXT)};
  if (ext) {
    if (!is_valid_audio_ext(*ext)) {
      return fail("invalid value: string " + json::quoted(*ext) +
                  ", expected an extension of ASCII letters and digits for field `ext`");
    }
    info.ext = std::move(*ext);
  }
  return info;
}

std::filesystem::path meta_path(const std::filesystem::path& folder) {
  return folder / "meta.json";
}

}  // namespace

// Accepts at least one character and only ASCII letters and digits, so an accepted extension has
// no dot or path separator and the name audio_file_path builds stays a single file name in the
// folder.
bool is_valid_audio_ext(std::string_view ext) {
  if (ext.empty()) {
    return false;
  }
  for (const char c : ext) {
    const bool letter_or_digit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit) {
      return false;
    }
  }
  return true;
}

Result<std::filesystem::path> audio_dir(std::string_view deck_path) {
  auto data = TRY(config_dir());
  return data / "audio" / deck_key(deck_path);
}

std::filesystem::path audio_file_path(const std::filesystem::path& folder,
                                      std::uint64_t slide_index, std::string_view ext) {
  return folder / (std::to_string(slide_index) + "." + std::string(ext));
}

Result<AudioMeta> parse_audio_meta(std::string_view text) {
  AudioMeta meta;
  meta.file_path = TRY(read_deck_record(
      text, AUDIO_META_SHAPE, [&](const std::string& key, const json::Json& value) -> Status {
        auto info = parse_slide_audio_info(value);
        if (!info) {
          return fail(info.error() + " for slide `" + key + "`");
        }
        meta.slides.emplace(key, std::move(*info));
        return {};
      }));
  return meta;
}

json::OrderedJson slides_json(const AudioMeta& meta) {
  json::OrderedJson slides = json::OrderedJson::object();
  for (const auto& [key, info] : meta.slides) {
    json::OrderedJson entry = json::OrderedJson::object();
    entry["duration_ms"] = info.duration_ms;
    entry["recorded_at"] = info.recorded_at;
    // ext is always written, so a record loaded with the default extension is saved with that
    // extension spelled out.
    entry["ext"] = info.ext;
    slides[key] = std::move(entry);
  }
  return slides;
}

std::string audio_meta_text(const AudioMeta& meta) {
  json::OrderedJson object = json::OrderedJson::object();
  object["file_path"] = meta.file_path;
  object["slides"] = slides_json(meta);
  return json::write_pretty(object);
}

Result<AudioMeta> load_audio_meta(std::string_view deck_path) {
  auto folder = TRY(audio_dir(deck_path));
  const std::filesystem::path path = meta_path(folder);
  std::error_code error;
  // A missing meta.json, or one whose existence cannot be checked, gives an empty record for the
  // deck rather than an error.
  if (!std::filesystem::exists(path, error)) {
    return AudioMeta{std::string(deck_path), {}};
  }
  return read_store_file(path, "audio meta", parse_audio_meta);
}

Status write_audio_meta(std::string_view deck_path, const AudioMeta& meta) {
  auto folder = TRY(audio_dir(deck_path));
  std::error_code error;
  // The folder may not exist yet, and create_directories succeeds when it already does.
  std::filesystem::create_directories(folder, error);
  if (error) {
    return fail("Failed to create audio directory: " + system_error_text(error.value()));
  }
  if (auto written = write_file_atomic(meta_path(folder), audio_meta_text(meta)); !written) {
    return fail("Failed to write audio meta: " + written.error());
  }
  return {};
}

}  // namespace tessavaron::narration
