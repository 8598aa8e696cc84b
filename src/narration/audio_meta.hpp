#pragma once

// A deck's narration index: `meta.json` in the deck's audio folder (the data folder's "audio"
// folder, then the deck key), next to one recording file per slide named "{slide}.{ext}".

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "lib/json.hpp"
#include "lib/result.hpp"

namespace tessavaron::narration {

inline constexpr std::string_view DEFAULT_AUDIO_EXT = "webm";

struct SlideAudioInfo {
  std::uint64_t duration_ms = 0;
  std::string recorded_at;
  std::string ext{DEFAULT_AUDIO_EXT};
};

struct AudioMeta {
  std::string file_path;
  // Slide key ("0", "1", ...) to its take.
  std::map<std::string, SlideAudioInfo> slides;
};

// An extension that names a file directly inside the audio folder: ASCII letters and digits
// only, at least one. No dot, separator, drive colon or "..".
bool is_valid_audio_ext(std::string_view ext);

// The deck's audio folder; not created here.
Result<std::filesystem::path> audio_dir(std::string_view deck_path);

// "{slide}.{ext}" in the audio folder. `ext` must satisfy is_valid_audio_ext.
std::filesystem::path audio_file_path(const std::filesystem::path& folder,
                                      std::uint64_t slide_index, std::string_view ext);

// The index of `meta.json`'s text. A stored `ext` that could name a file outside the folder is
// refused here, so that no command ever builds a path from it.
Result<AudioMeta> parse_audio_meta(std::string_view text);

// `file_path` then `slides`, each entry `duration_ms`, `recorded_at`, `ext`.
json::OrderedJson slides_json(const AudioMeta& meta);
std::string audio_meta_text(const AudioMeta& meta);

// The deck's index; an index with no slides when `meta.json` does not exist. Reading writes
// nothing ("Failed to read audio meta: ...", "Failed to parse audio meta: ...").
Result<AudioMeta> load_audio_meta(std::string_view deck_path);

// Creates the audio folder and replaces `meta.json` whole, so that a reader or a crash never
// meets half an index.
Status write_audio_meta(std::string_view deck_path, const AudioMeta& meta);

}  // namespace tessavaron::narration
