#pragma once

// Fetching a deck from an http(s) URL into a private folder of its address inside the temporary
// folder. Only decks of the product's
// own format are kept; everything is checked before anything is written.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace tessavaron::slides {

inline constexpr std::size_t DOWNLOAD_BODY_LIMIT = 10'000'000;
// The cause given for a body that goes on past the limit.
inline constexpr std::string_view DOWNLOAD_TOO_LARGE = "the deck is larger than 10,000,000 bytes";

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

// The private folder of an address's downloads: "tessavaron-" and the SHA-256 digest of the
// URL text (64 lower-case hexadecimal digits) inside the temporary folder.
std::filesystem::path download_folder(const std::filesystem::path& temporary_folder,
                                      std::string_view url);

// Creates that folder (mode 0700) unless it is there; refuses one that is a link or belongs to
// another user. Answers the folder or the system's cause.
Result<std::filesystem::path> make_download_folder(std::string_view url);

// Downloads, checks and stores the deck in its address's folder under "tessavaron-" and its
// download name; answers the stored file's path.
Result<std::string> download_presentation(const std::string& url,
                                          const DownloadOptions& options = {});

}  // namespace tessavaron::slides
