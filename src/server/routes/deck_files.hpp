#pragma once

// The deck's own files ("/slides/{*path}"): anything in the deck's folder, resolved to its
// canonical path and served only when that path lies inside the folder.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/routes/blocking.hpp"
#include "server/routes/router.hpp"
#include "server/state.hpp"

namespace tessavaron::server {

// The Content-Type for a file extension (compared exactly; none or anything unknown is
// "application/octet-stream").
std::string_view content_type_for(std::optional<std::string_view> extension);

// File-name parts by the usual rules: the extension is the text after the last dot, unless that
// dot begins the name ("a.png" -> "a" + "png"; ".png" -> ".png" with no extension; "a." -> "a"
// with an empty extension).
struct FileNameParts {
  std::string_view stem;
  std::optional<std::string_view> extension;
};
FileNameParts split_file_name(std::string_view name);

// The folder that holds the deck, as the deck path names it: nullopt for a path without a
// parent ("" or "/"); an empty path for a bare file name.
std::optional<std::filesystem::path> deck_folder(std::string_view file_path);

// Whether `inside` lies in `folder` (or is it), compared component by component. Both are
// canonical paths.
bool is_within(const std::filesystem::path& inside, const std::filesystem::path& folder);

// The whole answer for one requested path under `base` (blocking: resolves and reads).
Response serve_deck_file(const std::filesystem::path& base, std::string_view requested);

Handler slides_file_handler(std::shared_ptr<ServerState> state, const BlockingExecutor& blocking);

}  // namespace tessavaron::server
