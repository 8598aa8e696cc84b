/*
 * Maps a request path to an embedded front-end file and unpacks it with Brotli into memory. Lookup
 * is a linear scan of the table by exact path. It is tried as given, then with index.html appended
 * after a trailing slash, then as /index.html for paths whose last segment has no dot. The MIME
 * type comes from the matched file's extension, not from the requested path.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <array>
#include <utility>

#include "lib/text.hpp"

namespace tessavaron::shell {
namespace {

const EmbeddedAsset* find(std::span<const EmbeddedAsset> table, std::string_view path) {
  for (const auto& asset : table) {
    if (asset.path == path) {
      return &asset;
    }
  }
  return nullptr;
}

// Only the last segment counts: "/v1.2/present" has no extension, while "/present.v2" has one.
bool has_extension(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  return name.find('.') != std::string_view::npos;
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 21> TYPES = {{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/vnd.microsoft.icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
      {".webmanifest", "application/manifest+json"},
  }};
  const auto slash = path.rfind('/');
  const auto name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  // The last dot wins, so "app.min.js" gives ".js", and the lowered suffix makes ".PNG" map to
  // image/png.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    return "application/octet-stream";
  }
  const std::string extension = ascii_lowered(name.substr(dot));
  for (const auto& [suffix, type] : TYPES) {
    if (suffix == extension) {
      return type;
    }
  }
  return "application/octet-stream";
}

Result<Asset> load_asset(std::span<const EmbeddedAsset> table, std::string_view request_path) {
  // The query and fragment are cut before decoding, so an encoded "%3F" stays part of the path.
  if (const auto cut = request_path.find_first_of("?#"); cut != std::string_view::npos) {
    request_path = request_path.substr(0, cut);
  }
  std::string path = percent_decode(request_path);
  // A path without a leading slash gets one, so "" becomes "/" and "index.html" becomes
  // "/index.html".
  if (path.empty() || path.front() != '/') {
    path.insert(path.begin(), '/');
  }

  const EmbeddedAsset* asset = find(table, path);
  // `path` is never empty here, so back() is valid; "/" goes on to try "/index.html".
  if (asset == nullptr && path.back() == '/') {
    asset = find(table, path + "index.html");
  }
  // The front-end routes on its own; a reload on one of its routes gets the entry page.
  if (asset == nullptr && !has_extension(path)) {
    asset = find(table, "/index.html");
  }
  if (asset == nullptr) {
    return fail("not found: " + path);
  }

  Asset out;
  out.path = std::string(asset->path);
  out.content_type = std::string(content_type_for(asset->path));
  // The buffer is sized from the table's unpacked size, and output of any other length counts as
  // damage.
  out.bytes.resize(asset->size);
  std::size_t decoded = asset->size;
  if (BrotliDecoderDecompress(asset->compressed_size, asset->compressed, &decoded,
                              reinterpret_cast<std::uint8_t*>(out.bytes.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != asset->size) {
    return fail("the embedded file " + out.path + " is damaged");
  }
  return out;
}

}  // namespace tessavaron::shell
