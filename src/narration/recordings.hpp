#pragma once

// The narration operations behind the commands: at most one take per slide of a deck, kept as
// raw bytes in the deck's audio folder and listed in its `meta.json`.

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/result.hpp"
#include "narration/audio_meta.hpp"

namespace tessavaron::narration {

// The largest decoded take accepted: 100 MiB.
inline constexpr std::size_t AUDIO_SIZE_LIMIT = std::size_t{100} * 1024 * 1024;

struct LoadedAudio {
  std::string data;  // standard padded base64; empty when the slide has no recording file
  std::string ext;
};

Status save_audio(std::string_view deck_path, std::uint64_t slide_index,
                  std::string_view audio_base64, std::uint64_t duration_ms, std::string_view ext);
Result<LoadedAudio> load_audio(std::string_view deck_path, std::uint64_t slide_index);
Result<AudioMeta> list_audio_slides(std::string_view deck_path);
Status delete_audio(std::string_view deck_path, std::uint64_t slide_index);
Status export_audio(std::string_view deck_path, std::uint64_t slide_index,
                    std::string_view dest_path);
Status delete_all_audio(std::string_view deck_path);

}  // namespace tessavaron::narration
