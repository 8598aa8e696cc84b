#pragma once

// Image slots: pictures kept as files in the deck's "assets" folder, one per slot, named after
// the slot. GET "/image-manifest" lists them; POST "/upload-image" stores one and tells every
// viewer.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "server/routes/blocking.hpp"
#include "server/routes/router.hpp"
#include "server/state.hpp"

namespace tessavaron::server {

// The limit on the whole request body of POST "/upload-image".
inline constexpr std::uint64_t UPLOAD_BODY_LIMIT = 20ULL * 1024 * 1024;
inline constexpr std::size_t SLOT_NAME_MAX = 64;
inline constexpr std::array<std::string_view, 6> IMAGE_EXTENSIONS = {"png", "jpg", "jpeg",
                                                                     "gif", "svg", "webp"};

// 1 to SLOT_NAME_MAX characters, each an ASCII letter, digit, "_" or "-".
bool is_valid_slot_name(std::string_view slot);

// Whether the bytes begin as a picture of the kind the (lower-case) extension names.
bool content_matches_extension(std::string_view bytes, std::string_view extension);

// "/slides/assets/" + stem + "." + extension.
std::string served_image_path(std::string_view stem, std::string_view extension);

// A picture the deck folder holds for a slot: its address, and its file's modification time (in
// nanoseconds), which changes when the slot is given another picture under the same name.
struct StoredPicture {
  std::string path;
  std::int64_t modified = 0;
};

// The pictures of the deck folder's assets folder by slot, as the manifest lists them (blocking).
std::map<std::string, StoredPicture> stored_pictures(const std::filesystem::path& deck_folder);

// The manifest of the deck folder's assets folder, compact JSON with its keys in ascending order
// (blocking). Nothing is listed when that folder is missing, or a link.
std::string image_manifest(const std::filesystem::path& deck_folder);

Handler image_manifest_handler(std::shared_ptr<ServerState> state,
                               const BlockingExecutor& blocking);
// The file steps of every upload through one handler run one upload at a time.
Handler upload_image_handler(std::shared_ptr<ServerState> state, const BlockingExecutor& blocking);

}  // namespace tessavaron::server
