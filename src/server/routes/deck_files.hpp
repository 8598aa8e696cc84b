#pragma once

// The deck's own files ("/slides/{*path}", and every path that no route knows): anything in the
// deck's folder but hidden files, resolved to its canonical path and served only when that path
// lies inside the folder, streamed from disk and answered in part when a byte range is asked.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lib/file_io.hpp"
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

// Names that begin with "." (other than "." and "..") are hidden: never deck files.
bool is_hidden_name(const std::filesystem::path& name);
// Whether any component of the path is hidden.
bool names_hidden(const std::filesystem::path& path);

// What a Range header asks of a body of `size` bytes. Only a single "bytes" range is honoured;
// another unit, several ranges, or a range that does not parse ask for the whole body, as HTTP
// lets a server treat them.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};
struct RangeChoice {
  enum class Ask { Whole, Part, Unsatisfiable };
  Ask ask = Ask::Whole;
  ByteRange range;  // Whole and Part: the bytes to send
};
RangeChoice choose_range(std::string_view header, std::uint64_t size);

// A deck file found and opened, ready to be streamed.
struct DeckFile {
  std::shared_ptr<const OpenFile> file;
  std::string_view content_type;
};
// A file, or the answer that refuses it.
using DeckFileOutcome = std::variant<Response, DeckFile>;

// The deck folder's file for a requested path under `base`, or the refusal (blocking: resolves
// and opens). Refusals: 404 "File not found" (missing, hidden, not a regular file), 500 "Base dir
// error", 403 "Access denied" (outside the folder).
DeckFileOutcome open_deck_file(const std::filesystem::path& base, std::string_view requested);

// The answer that sends an opened deck file for this request: 200 with all of it, 206 with the
// byte range that a GET asked for, or 416 when that range lies past its end. `reader` is where
// the connection reads its chunks.
Response file_answer(const DeckFile& file, const RequestHeader& request,
                     const BlockingExecutor& reader);

// GET "/slides/{*path}".
Handler slides_file_handler(std::shared_ptr<ServerState> state, const BlockingExecutor& blocking);

// The router's fallback: a path that no route knows is the deck folder's file of that path, so
// that a deck's relative links resolve wherever the deck is shown. Every refusal, and any request
// while no deck is loaded, is the empty 404 of an unknown path.
Handler deck_path_handler(std::shared_ptr<ServerState> state, const BlockingExecutor& blocking);

}  // namespace tessavaron::server
