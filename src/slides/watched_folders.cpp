#include "slides/watched_folders.hpp"

#include <algorithm>
#include <filesystem>

#include "deck/format_cache.hpp"
#include "lib/data_dir.hpp"
#include "lib/file_io.hpp"
#include "lib/json.hpp"
#include "lib/store_file.hpp"
#include "lib/timestamp.hpp"
#include "slides/folder_entries.hpp"
#include "slides/path_text.hpp"
#include "slides/sample_deck.hpp"
#include "slides/sample_dirs.hpp"

namespace tessavaron::slides {
namespace fs = std::filesystem;
namespace {

// The code points of Unicode's White_Space property: tab through carriage return, space, next
// line, no-break space, and the further spaces and separators from U+1680 up.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point of the well-formed UTF-8 sequence at the front of the text and its length.
std::pair<char32_t, std::size_t> decode_front(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  // The length comes from the lead byte alone. For "é" (C3 A9) it is 2, and the code is (0x03 <<
  // 6) | 0x29 = 0xE9.
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // A sequence cut off by the end of the text counts as one byte of U+FFFD, which is not white
  // space, so trimming stops there.
  if (length > text.size()) {
    return {0xFFFD, 1};
  }
  char32_t code = length == 1   ? lead
                  : length == 2 ? (lead & 0x1F)
                  : length == 3 ? (lead & 0x0F)
                                : (lead & 0x07);
  for (std::size_t i = 1; i < length; ++i) {
    code = (code << 6) | (byte(i) & 0x3F);
  }
  return {code, length};
}

std::string backslashes_as_slashes(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

Result<fs::path> folders_file_path() {
  auto dir = TRY(config_dir());
  return dir / "folders.json";
}

// The folders are written as a pretty JSON array of strings and replaced whole through
// write_file_atomic.
Status store_folders(const fs::path& file, const std::vector<std::string>& folders) {
  json::Json list = json::Json::array();
  for (const auto& folder : folders) {
    list.push_back(folder);
  }
  auto written = write_file_atomic(file, json::write_pretty(list));
  if (!written) {
    return fail("Failed to write folders file: " + written.error());
  }
  return {};
}

// A non-array document, or any element that is not text, fails the whole parse.
Result<std::vector<std::string>> parse_folders(std::string_view text) {
  auto document = TRY(json::parse_strict(text));
  if (!document.is_array()) {
    return fail("invalid type: " + json::describe_unexpected(document) + ", expected a sequence");
  }
  std::vector<std::string> folders;
  for (const auto& element : document) {
    auto folder = TRY(json::as_text(element));
    folders.push_back(std::move(folder));
  }
  return folders;
}

// The first time the list is needed it starts with the samples folder, so a new user sees the
// sample deck in the library. Where the sample is presented from a copy, the copy's folder is
// watched instead: a deck opened from the library must never be the package's own file. When
// the copy cannot be made nothing is seeded, and the next call tries again.
void seed_with_samples_folder(const fs::path& file, const std::vector<fs::path>& candidates,
                              const fs::path& installed) {
  for (const auto& candidate : candidates) {
    if (candidate.empty() || !is_folder(candidate)) {
      continue;
    }
    std::error_code error;
    // The folder is canonicalised so that the seeded entry is absolute, with its links resolved.
    fs::path canonical = fs::canonical(candidate, error);
    if (error) {
      continue;
    }
    auto watched = watched_samples_folder(canonical, installed);
    if (!watched) {
      return;
    }
    // The error from creating the folder is not checked, and a failed store is ignored, which
    // leaves the file absent.
    fs::create_directories(file.parent_path(), error);
    (void)store_folders(file, {lossy_text(*watched)});
    return;
  }
}

// Any read error becomes an empty list, so add_watched_folder then writes a fresh file over a bad
// one.
std::vector<std::string> load_folders_or_empty() {
  auto folders = get_watched_folders();
  return folders ? std::move(*folders) : std::vector<std::string>{};
}

// Decks lying directly in one folder, in the order the listing gives them.
void collect_decks(const std::string& folder, std::vector<RecentFile>& out) {
  // A watched folder that is gone, or is not a folder, adds nothing.
  if (!is_folder(folder)) {
    return;
  }
  for (const fs::path& file_name : folder_entry_names(folder)) {
    const fs::path path = fs::path(folder) / file_name;
    auto extension = file_name_extension(file_name.native());
    if (!extension || (*extension != "html" && *extension != "htm")) {
      continue;
    }
    if (!names_regular_file(path)) {
      continue;
    }
    RecentFile deck;
    deck.path = lossy_text(path);
    deck.name = lossy_text(file_name);
    auto seconds = modification_seconds(path);
    // When the time cannot be read, last_opened is empty, which sorts after every non-empty
    // timestamp in the descending sort.
    deck.last_opened = seconds ? format_utc_timestamp(*seconds) : "";
    out.push_back(std::move(deck));
  }
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  while (!text.empty()) {
    auto [code, length] = decode_front(text);
    if (!is_white_space(code)) {
      break;
    }
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    // Steps back over continuation bytes (10xxxxxx) to the start of the last sequence. For text
    // ending in U+3000 (E3 80 80), start lands on E3, two bytes before the end.
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    auto [code, length] = decode_front(text.substr(start));
    if (!is_white_space(code)) {
      break;
    }
    text.remove_suffix(text.size() - start);
  }
  return text;
}

Result<std::string> normalise_folder_text(std::string_view folder) {
  std::string text = backslashes_as_slashes(trim_unicode_white_space(folder));
  if (text.starts_with("file://")) {
    text.erase(0, 7);
  }
  // A lone "/" and a drive root such as "C:/" keep their slash.
  if (text.size() > 1 && text.ends_with('/') && !text.ends_with(":/")) {
    text.pop_back();
  }
  // When home_dir gives no answer, the "~" stays in the text, and the folder check below decides.
  if (text == "~" || text.starts_with("~/")) {
    if (auto home = home_dir()) {
      // For "~/decks" the rest is "decks"; for "~" or "~/" it is empty, which gives the home
      // folder itself.
      std::string rest = text.size() > 2 ? text.substr(2) : "";
      text = lossy_text(*home / rest);
    }
  }
  // The error quotes the folder text exactly as it was given, before trimming or any other change.
  if (!is_folder(text)) {
    return fail("'" + std::string(folder) + "' is not a valid directory");
  }
  return text;
}

void retain_folders_except(std::vector<std::string>& folders, std::string_view folder) {
  std::erase(folders, folder);
}

// Paths are compared with "/" separators. The result tells the caller whether anything was
// dropped, so it writes only on a change.
bool retain_recent_outside_folder(std::vector<RecentFile>& files, std::string_view prefix) {
  auto removed = std::erase_if(files, [&](const RecentFile& file) {
    return backslashes_as_slashes(file.path).starts_with(prefix);
  });
  return removed > 0;
}

void sort_by_last_opened_desc(std::vector<RecentFile>& files) {
  std::stable_sort(files.begin(), files.end(), [](const RecentFile& a, const RecentFile& b) {
    // Timestamps are compared as text, largest first; entries with equal text keep their
    // collection order because the sort is stable.
    return a.last_opened > b.last_opened;
  });
}

Status add_watched_folder(const std::string& folder) {
  auto normalised = TRY(normalise_folder_text(folder));
  auto file = TRY(folders_file_path());
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) {
    return fail("Failed to create config directory: " + system_error_text(error.value()));
  }
  std::vector<std::string> folders = load_folders_or_empty();
  // Duplicates are detected on the normalised text, so " /decks/ " and "/decks" are stored once.
  if (std::find(folders.begin(), folders.end(), normalised) == folders.end()) {
    folders.push_back(std::move(normalised));
  }
  return store_folders(file, folders);
}

Result<std::vector<std::string>> get_watched_folders() {
  const std::vector<fs::path> candidates = sample_dir_candidates();
  return get_watched_folders(candidates, candidates.back());
}

Result<std::vector<std::string>> get_watched_folders(const std::vector<fs::path>& sample_dirs,
                                                     const fs::path& installed) {
  auto file = TRY(folders_file_path());
  if (!path_exists(file)) {
    seed_with_samples_folder(file, sample_dirs, installed);
  }
  // If seeding wrote nothing, the answer is an empty list rather than an error, and the next call
  // seeds again.
  if (!path_exists(file)) {
    return std::vector<std::string>{};
  }
  return read_store_file(file, "folders file", parse_folders);
}

Status remove_watched_folder(const std::string& folder) {
  auto file = TRY(folders_file_path());
  std::vector<std::string> folders = load_folders_or_empty();
  // The folder is matched as given, without normalise_folder_text, so it must equal the stored
  // text.
  retain_folders_except(folders, folder);
  auto stored = store_folders(file, folders);
  if (!stored) {
    return stored;
  }

  // Recent files inside the folder go too; nothing here may fail the command.
  std::string prefix = backslashes_as_slashes(folder);
  // The trailing "/" keeps "/decks" from also removing "/decks2/a.html".
  if (!prefix.ends_with('/')) {
    prefix += '/';
  }
  auto recent_file = recent_files_path();
  if (!recent_file || !path_exists(*recent_file)) {
    return {};
  }
  // Read directly, and every failure from here on is ignored, so the command has already succeeded
  // once the folders are stored.
  auto text = read_text_file(*recent_file);
  if (!text) {
    return {};
  }
  auto recent = parse_recent_files(*text);
  if (!recent) {
    return {};
  }
  if (retain_recent_outside_folder(*recent, prefix)) {
    (void)store_recent_files(*recent_file, *recent);
  }
  return {};
}

std::vector<RecentFile> scan_watched_folders() {
  std::vector<RecentFile> decks;
  for (const auto& folder : load_folders_or_empty()) {
    collect_decks(folder, decks);
  }
  sort_by_last_opened_desc(decks);
  // With no decks, the format cache is neither loaded nor saved.
  if (decks.empty()) {
    return decks;
  }
  fill_cached_formats(decks);
  return decks;
}

}  // namespace tessavaron::slides
