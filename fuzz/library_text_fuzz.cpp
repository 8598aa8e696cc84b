// The library's text rules on arbitrary bytes: the lossy UTF-8 conversion always gives
// well-formed text and leaves well-formed text alone; names and download names never hold a
// separator; a recent-files list that reads back is written and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/file_io.hpp"
#include "slides/deck_download.hpp"
#include "slides/path_text.hpp"
#include "slides/recent_files.hpp"
#include "slides/watched_folders.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavaron;
  using namespace tessavaron::slides;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string lossy = lossy_utf8(text);
  if (!is_valid_utf8(lossy)) __builtin_trap();
  const bool valid = is_valid_utf8(text);
  if (valid && lossy != text) __builtin_trap();

  if (auto name = last_component(text)) {
    if (name->empty() || name->find_first_of("/\\") != std::string_view::npos || *name == "." ||
        *name == "..") {
      __builtin_trap();
    }
  }

  const std::string download = download_name(text);
  if (download.empty() || download.find_first_of("/\\:*\"<>|") != std::string::npos)
    __builtin_trap();
  for (char c : download) {
    if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();
  }

  if (valid) {
    std::string_view trimmed = trim_unicode_white_space(text);
    if (!is_valid_utf8(trimmed) || trimmed.size() > text.size()) __builtin_trap();
  }

  auto files = parse_recent_files(text);
  if (files) {
    auto again = parse_recent_files(write_recent_files(*files));
    if (!again || *again != *files) __builtin_trap();
  }
  return 0;
}
