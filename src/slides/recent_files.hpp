#pragma once

// The recent-files list: `recent.json` in the per-user data folder, newest first, at most
// RECENT_FILES_LIMIT entries after an add. Never held in memory between commands; every command
// reads the file and, when it changes the list, replaces it whole.
//
// Thread use: the commands run one at a time on the bridge's synchronous path; nothing here
// locks, so two callers must not interleave their read-modify-write of the file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.hpp"
#include "lib/result.hpp"

namespace tessavaron::slides {

inline constexpr std::size_t RECENT_FILES_LIMIT = 20;

struct RecentFile {
  std::string path;
  std::string name;
  std::string last_opened;
  std::uint64_t slide_count = 0;
  std::optional<std::string> format;

  bool operator==(const RecentFile&) const = default;
};

json::OrderedJson recent_file_json(const RecentFile& file);
json::OrderedJson recent_files_json(const std::vector<RecentFile>& files);
// Reads one record: the object form or the array form of the five values (format optional).
Result<RecentFile> read_recent_file(const json::Json& value);
// The whole file's text: a JSON array of records.
Result<std::vector<RecentFile>> parse_recent_files(std::string_view text);
// The pretty layout of recent.json.
std::string write_recent_files(const std::vector<RecentFile>& files);

// Drops every entry whose path is exactly `path`, keeping the order of the rest.
void retain_recent_except(std::vector<RecentFile>& files, std::string_view path);

// The name shown for a deck: the path's last component, or the whole path when it has none.
std::string recent_file_name(std::string_view path);

Result<std::filesystem::path> recent_files_path();

// Reads recent.json for a writer: absent is empty, unparsable content is empty (so the next
// write replaces it), a read failure is an error ("Failed to read recent files: ...").
Result<std::vector<RecentFile>> read_recent_files_leniently(const std::filesystem::path& file);
Status store_recent_files(const std::filesystem::path& file, const std::vector<RecentFile>& files);
// Sets each entry's format from the format cache, detecting and caching the ones it lacks; the
// cache is written back only when an entry's format changed.
void fill_cached_formats(std::vector<RecentFile>& files);

// The commands.
Status add_recent_file(const std::string& path, std::uint64_t slide_count);
Result<std::vector<RecentFile>> get_recent_files();
Status remove_recent_file(const std::string& path);
Status delete_file(const std::string& path);

}  // namespace tessavaron::slides
