#include "narration/recordings.hpp"

#include <system_error>

#include "lib/file_io.hpp"
#include "lib/timestamp.hpp"
#include "narration/base64.hpp"

namespace tessavaron::narration {
namespace {

bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

std::string slide_key(std::uint64_t slide_index) { return std::to_string(slide_index); }

// The extension of the slide's take: its entry's, else the default.
std::string_view recorded_ext(const AudioMeta& meta, std::uint64_t slide_index) {
  auto entry = meta.slides.find(slide_key(slide_index));
  return entry == meta.slides.end() ? DEFAULT_AUDIO_EXT : std::string_view(entry->second.ext);
}

}  // namespace

Status save_audio(std::string_view deck_path, std::uint64_t slide_index,
                  std::string_view audio_base64, std::uint64_t duration_ms, std::string_view ext) {
  // Everything that can refuse the take is checked before anything on disk changes. A take over
  // the limit is seen from the text's length (a valid text decodes to exactly that size): it is
  // checked, so that a text that does not decode still says so first, but never decoded.
  if (auto size = base64_decoded_size(audio_base64); size && *size > AUDIO_SIZE_LIMIT) {
    if (auto valid = check_base64_strict(audio_base64); !valid) {
      return fail("Failed to decode audio data: " + valid.error());
    }
    return fail("Audio data exceeds maximum allowed size (" +
                std::to_string(AUDIO_SIZE_LIMIT / (std::size_t{1024} * 1024)) + " MB)");
  }
  auto bytes = decode_base64_strict(audio_base64);
  if (!bytes) {
    return fail("Failed to decode audio data: " + bytes.error());
  }
  if (!is_valid_audio_ext(ext)) {
    return fail("Invalid audio file extension " + json::quoted(ext) +
                ": only ASCII letters and digits are allowed");
  }

  auto folder = TRY(audio_dir(deck_path));
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    return fail("Failed to create audio directory: " + system_error_text(error.value()));
  }
  auto meta = TRY(load_audio_meta(deck_path));

  const std::string key = slide_key(slide_index);
  if (auto written = write_file_atomic(audio_file_path(folder, slide_index, ext), *bytes);
      !written) {
    // Nothing else has changed: the earlier take and its entry still play.
    return fail("Failed to write audio file: " + written.error());
  }
  // Only once the new take is on disk does the take of another format go; if it is already
  // gone, so much the better.
  if (auto earlier = meta.slides.find(key);
      earlier != meta.slides.end() && earlier->second.ext != ext) {
    std::filesystem::remove(audio_file_path(folder, slide_index, earlier->second.ext), error);
  }
  meta.file_path = std::string(deck_path);
  meta.slides[key] =
      SlideAudioInfo{duration_ms, format_utc_timestamp(unix_seconds_now()), std::string(ext)};
  return write_audio_meta(deck_path, meta);
}

Result<LoadedAudio> load_audio(std::string_view deck_path, std::uint64_t slide_index) {
  auto meta = TRY(load_audio_meta(deck_path));
  const std::string ext(recorded_ext(meta, slide_index));
  auto folder = TRY(audio_dir(deck_path));
  const std::filesystem::path file = audio_file_path(folder, slide_index, ext);
  if (!path_exists(file)) {
    return LoadedAudio{"", ext};
  }
  auto bytes = read_file_bytes(file);
  if (!bytes) {
    return fail("Failed to read audio file: " + bytes.error());
  }
  return LoadedAudio{encode_base64(*bytes), ext};
}

Result<AudioMeta> list_audio_slides(std::string_view deck_path) {
  return load_audio_meta(deck_path);
}

Status delete_audio(std::string_view deck_path, std::uint64_t slide_index) {
  auto folder = TRY(audio_dir(deck_path));
  auto meta = TRY(load_audio_meta(deck_path));

  const std::string key = slide_key(slide_index);
  std::error_code error;
  if (auto entry = meta.slides.find(key); entry != meta.slides.end()) {
    const std::filesystem::path file = audio_file_path(folder, slide_index, entry->second.ext);
    if (path_exists(file) && !std::filesystem::remove(file, error) && error) {
      return fail("Failed to delete audio file: " + system_error_text(error.value()));
    }
    meta.slides.erase(entry);
  } else {
    // A take whose entry was lost may still lie here under one of the usual names, including
    // the WAV the recorder writes.
    for (const std::string_view stray :
         {std::string_view("webm"), std::string_view("mp4"), std::string_view("wav")}) {
      std::filesystem::remove(audio_file_path(folder, slide_index, stray), error);
    }
  }
  return write_audio_meta(deck_path, meta);
}

Status export_audio(std::string_view deck_path, std::uint64_t slide_index,
                    std::string_view dest_path) {
  auto meta = TRY(load_audio_meta(deck_path));
  const std::string ext(recorded_ext(meta, slide_index));
  auto folder = TRY(audio_dir(deck_path));
  const std::filesystem::path file = audio_file_path(folder, slide_index, ext);
  if (!path_exists(file)) {
    return fail("No audio recording found for this slide");
  }
  std::error_code error;
  std::filesystem::copy_file(file, std::filesystem::path(dest_path),
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    return fail("Failed to export audio: " + system_error_text(error.value()));
  }
  return {};
}

Status delete_all_audio(std::string_view deck_path) {
  auto folder = TRY(audio_dir(deck_path));
  if (!path_exists(folder)) {
    return {};
  }
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (error) {
    return fail("Failed to delete audio directory: " + system_error_text(error.value()));
  }
  return {};
}

}  // namespace tessavaron::narration
