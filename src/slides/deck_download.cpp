#include "slides/deck_download.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "deck/parser.hpp"
#include "lib/digest.hpp"
#include "lib/file_io.hpp"
#include "lib/http_get.hpp"
#include "lib/text.hpp"
#include "slides/path_text.hpp"

namespace tessavaron::slides {
namespace {

constexpr std::string_view GENERATOR_MARKER = R"(<meta name="generator" content="tessavaron)";

// The marker is ASCII and holds none of the letters (k, å, i) whose upper-case forms outside
// ASCII lower-case into ASCII, so an ASCII-only case fold finds it exactly where full Unicode
// lower-casing of the text would.
bool has_generator_marker(std::string_view text) {
  return ascii_lowered(text).find(GENERATOR_MARKER) != std::string::npos;
}

bool is_visible_ascii_or_tab(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (!(byte == '\t' || (byte >= 0x20 && byte <= 0x7E))) {
      return false;
    }
  }
  return true;
}

bool is_forbidden_in_file_name(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte <= 0x1F || c == '\\' || c == ':' || c == '*' || c == '"' || c == '<' || c == '>' ||
         c == '|';
}

}  // namespace

std::filesystem::path download_folder(const std::filesystem::path& temporary_folder,
                                      std::string_view url) {
  return temporary_folder / ("tessavaron-" + sha256_hex(url));
}

Result<std::filesystem::path> make_download_folder(std::string_view url) {
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) {
    return fail(system_error_text(error.value()));
  }
  const std::filesystem::path folder = download_folder(temporary, url);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(system_error_text(errno));
  }
  // The temporary folder is shared with other users, who may have made this name first: only a
  // real folder of our own is used (never a link), and nobody else may look into it.
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    return fail(system_error_text(errno));
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    return fail(folder.string() + " is not a folder of this user's own");
  }
  if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    return fail(system_error_text(errno));
  }
  return folder;
}

std::string download_name(std::string_view url) {
  std::string_view segment = url;
  if (auto slash = url.rfind('/'); slash != std::string_view::npos) {
    segment = url.substr(slash + 1);
  }
  if (auto query = segment.find('?'); query != std::string_view::npos) {
    segment = segment.substr(0, query);
  }
  std::string name = (segment.empty() || segment.find('.') == std::string_view::npos)
                         ? std::string("presentation.html")
                         : std::string(segment);
  for (char& c : name) {
    if (is_forbidden_in_file_name(c)) {
      c = '_';
    }
  }
  return name;
}

bool looks_like_html(std::string_view url, const std::string* content_type) {
  std::string type;
  if (content_type != nullptr && is_visible_ascii_or_tab(*content_type)) {
    type = ascii_lowered(*content_type);
  }
  return type.find("text/html") != std::string::npos || type.empty() || url.ends_with(".html") ||
         url.ends_with(".htm");
}

Result<std::string> download_presentation(const std::string& url, const DownloadOptions& options) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    return fail("URL must start with http:// or https://");
  }

  HttpGetOptions request;
  request.timeout = options.timeout;
  request.max_bytes = DOWNLOAD_BODY_LIMIT;
  // The type is judged on the head, before the body: a body that is no deck is never read, so a
  // slow or broken one neither holds the command nor hides the type's refusal.
  request.accept_head = [&url](const std::optional<std::string>& content_type) {
    return looks_like_html(url, content_type ? &*content_type : nullptr);
  };
  const auto response = TRY(http_get_or_explain(url, request, "Failed to fetch URL: "));
  if (response.head_refused) {
    return fail("URL does not appear to be an HTML file");
  }

  // The reader stops at the limit, so that a huge answer never fills the memory; what it read of
  // a longer deck is not the deck, and presenting its first slides as if it were is no success.
  if (response.truncated) {
    return fail("Failed to read response: " + std::string(DOWNLOAD_TOO_LARGE));
  }
  const std::string& text = response.body;
  if (!is_valid_utf8(text)) {
    return fail("Failed to read response: stream did not contain valid UTF-8");
  }

  deck::DeckFormat format = deck::detect_format(text);
  if (format == deck::DeckFormat::Unknown) {
    return fail(
        R"(Not a supported slide format. The HTML must use <div class="slide"> or <section class="slide"> elements.)");
  }
  if (!has_generator_marker(text)) {
    return fail("This file is not a supported tessavaron presentation.");
  }
  if (deck::parse_presentation(text, format).slide_list.empty()) {
    return fail("No slides found in the downloaded presentation.");
  }

  // Each address has a folder of its own: the deck's page is served that folder alone (no other
  // file of the temporary folder), its uploads land there, and two decks of one file name from
  // two addresses are two paths, with notes and recordings of their own.
  auto folder = make_download_folder(url);
  if (!folder) {
    return fail("Failed to write temp file: " + folder.error());
  }
  std::filesystem::path file = *folder / ("tessavaron-" + download_name(url));
  // A fresh file renamed into place never writes through a link left under this name.
  auto written = write_file_atomic(file, text);
  if (!written) {
    return fail("Failed to write temp file: " + written.error());
  }
  return lossy_text(file);
}

}  // namespace tessavaron::slides
