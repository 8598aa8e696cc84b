#pragma once

// Watched folders: `folders.json` in the per-user data folder (folder texts in the order they
// were added), seeded with the samples folder the first time it is needed, and the scan that
// lists the decks lying directly in those folders, newest first.
//
// Thread use: like the recent files, these run one at a time on the bridge's synchronous path
// and do not lock; callers must not interleave the read-modify-write of folders.json or of
// recent.json.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"
#include "slides/recent_files.hpp"

namespace tessavaron::slides {

// The stored form of a folder text typed or picked by the user (trimmed, "/" separators, no
// "file://", no single trailing "/", "~" expanded). It must name an existing folder; else
// "'{folder}' is not a valid directory" with the text as passed.
Result<std::string> normalise_folder_text(std::string_view folder);

// Removes Unicode White_Space from both ends of UTF-8 text.
std::string_view trim_unicode_white_space(std::string_view text);

void retain_folders_except(std::vector<std::string>& folders, std::string_view folder);
// Drops every recent file whose path, "\" read as "/", begins with the prefix.
// Returns whether any was dropped.
bool retain_recent_outside_folder(std::vector<RecentFile>& files, std::string_view prefix);
// Stable, greatest `last_opened` text first.
void sort_by_last_opened_desc(std::vector<RecentFile>& files);

// The commands.
Status add_watched_folder(const std::string& folder);
Status remove_watched_folder(const std::string& folder);
Result<std::vector<std::string>> get_watched_folders();
// The same, seeding from the given samples folders; `installed` is the samples folder of the
// installed program (the last of sample_dir_candidates).
Result<std::vector<std::string>> get_watched_folders(
    const std::vector<std::filesystem::path>& sample_dirs, const std::filesystem::path& installed);
std::vector<RecentFile> scan_watched_folders();

}  // namespace tessavaron::slides
