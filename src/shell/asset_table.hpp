#pragma once

// The embedded front-end: every file of web/dist, Brotli-compressed at build time, keyed by its
// path from the dist folder ("/index.html"). The table is generated (cmake/EmbedAssets.cmake).

#include <cstddef>
#include <span>
#include <string_view>

namespace tessavaron::shell {

struct EmbeddedAsset {
  std::string_view path;
  const unsigned char* compressed;
  std::size_t compressed_size;
  std::size_t size;  // unpacked
};

std::span<const EmbeddedAsset> embedded_assets();

}  // namespace tessavaron::shell
