#include "deck/format_cache.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <filesystem>

#include "deck/parser.hpp"
#include "lib/data_dir.hpp"
#include "lib/file_io.hpp"
#include "lib/json.hpp"

namespace tessavaron::deck {
namespace {

constexpr const char* CACHE_FILE_NAME = "format_cache.json";

constexpr std::array<std::string_view, 2> ENTRY_FIELDS = {"format", "mtime"};
constexpr json::RecordReader::Shape ENTRY_SHAPE{"FormatCacheEntry", ENTRY_FIELDS, true, 2};

// Whether the path names anything the file system can describe (a folder counts). A path holding
// a NUL byte names nothing: the system would see only the part before it, another file.
bool path_exists(const std::string& path, struct stat* info) {
  return path.find('\0') == std::string::npos && ::stat(path.c_str(), info) == 0;
}

Result<FormatCache> parse_cache(std::string_view text) {
  auto document = TRY(json::parse_strict(text));
  if (!document.is_object()) {
    return fail("the format cache is not an object");
  }
  FormatCache cache;
  for (const auto& [path, value] : document.items()) {
    auto entry = TRY(json::RecordReader::open(value, ENTRY_SHAPE));
    auto format = TRY(entry.text("format"));
    auto mtime = TRY(entry.uint("mtime"));
    cache.insert_or_assign(path, FormatCacheEntry{std::move(format), mtime});
  }
  return cache;
}

}  // namespace

FormatCache load_format_cache() {
  auto dir = config_dir();
  if (!dir) {
    return {};
  }
  auto text = read_text_file(*dir / CACHE_FILE_NAME);
  if (!text) {
    return {};
  }
  // A damaged file only costs one more reading of each deck; the next save replaces it whole.
  auto cache = parse_cache(*text);
  if (!cache) {
    return {};
  }
  return std::move(cache).value();
}

void save_format_cache(const FormatCache& cache) {
  auto dir = config_dir();
  if (!dir) {
    return;
  }
  json::OrderedJson document = json::OrderedJson::object();
  for (const auto& [path, entry] : cache) {
    json::OrderedJson member = json::OrderedJson::object();
    member["format"] = entry.format;
    member["mtime"] = entry.mtime;
    document[path] = std::move(member);
  }
  // The data folder is not created here: until some other writer makes it, there is no cache.
  (void)write_file_atomic(*dir / CACHE_FILE_NAME, json::write_pretty(document));
}

std::string cached_file_format(const std::string& path, FormatCache& cache) {
  struct stat info {};
  if (!path_exists(path, &info)) {
    return "unknown";
  }
  // Whole seconds since 1970; the fraction is dropped, and a time before 1970 is never cached.
  if (info.st_mtim.tv_sec < 0) {
    return "unknown";
  }
  const auto mtime = static_cast<std::uint64_t>(info.st_mtim.tv_sec);
  if (auto it = cache.find(path); it != cache.end() && it->second.mtime == mtime) {
    return it->second.format;
  }
  auto text = read_text_file(path);
  std::string format(text ? deck_format_name(detect_format(*text)) : "unknown");
  cache.insert_or_assign(path, FormatCacheEntry{format, mtime});
  return format;
}

Result<std::string> detect_file_format(const std::string& path) {
  struct stat info {};
  if (!path_exists(path, &info)) {
    return std::string("unknown");
  }
  auto text = read_text_file(path);
  if (!text) {
    return fail("Failed to read file: " + text.error());
  }
  return std::string(deck_format_name(detect_format(*text)));
}

Result<ValidationResult> validate_presentation(const std::string& path) {
  struct stat info {};
  if (!path_exists(path, &info)) {
    return ValidationResult{false, 0, "File not found", std::nullopt};
  }
  auto text = read_text_file(path);
  if (!text) {
    return fail("Failed to read file: " + text.error());
  }
  const DeckFormat format = detect_format(*text);
  if (format == DeckFormat::Unknown) {
    return ValidationResult{false, 0, "Not a supported slide format.", std::nullopt};
  }
  const std::string name(deck_format_name(format));
  const std::size_t slides = parse_presentation(*text, format).slide_list.size();
  if (slides == 0) {
    return ValidationResult{false, 0, "No slides found in presentation.", name};
  }
  return ValidationResult{true, slides, std::nullopt, name};
}

}  // namespace tessavaron::deck
