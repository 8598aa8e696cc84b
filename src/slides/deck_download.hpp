#pragma once

// Fetching a deck from an http(s) URL into the temporary folder. Only decks of the product's
// own format are kept; everything is checked before anything is written.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace tessavaron::slides {

inline constexpr std::size_t DOWNLOAD_BODY_LIMIT = 10'000'000;

struct DownloadOptions {
  // Bounds the whole request, body included: long enough for a large deck on a slow line,
  // short enough that a silent server does not hold the library for good.
  std::chrono::milliseconds timeout{60'000};
};

// The file name a download is stored under (before the "tessavaron-" prefix): the URL's last
// segment without its query, "presentation.html" when that is empty or has no ".", with every
// character a file name cannot hold replaced by "_".
std::string download_name(std::string_view url);

// Whether the response is taken as HTML: a content type naming text/html, none (or one that is
// not visible ASCII), or a URL ending in ".html" / ".htm".
bool looks_like_html(std::string_view url, const std::string* content_type);

// Downloads, checks and stores the deck; answers the stored file's path.
Result<std::string> download_presentation(const std::string& url,
                                          const DownloadOptions& options = {});

}  // namespace tessavaron::slides
