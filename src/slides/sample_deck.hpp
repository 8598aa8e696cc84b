#pragma once

// Finding the sample deck that comes with the application.

#include <filesystem>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace tessavaron::slides {

inline constexpr const char* INTRO_SAMPLE_FILE = "introducing-tessavaron.html";

// The entry's path ends in ".html" or ".htm" exactly and names a regular file (links followed).
bool is_html_file_entry(const std::filesystem::directory_entry& entry);
// Stable, by file name in byte (code-point) order.
void sort_by_file_name(std::vector<std::filesystem::directory_entry>& entries);

// The canonical path of the sample deck: INTRO_SAMPLE_FILE in the first samples folder of
// sample_dir_candidates that holds it, else that folder's first deck by name.
Result<std::string> load_sample_presentation();
// The same over the given samples folders; `installed` is the samples folder of the installed
// program (the last of sample_dir_candidates).
Result<std::string> load_sample_presentation(const std::vector<std::filesystem::path>& candidates,
                                             const std::filesystem::path& installed);

// The canonical form of a samples folder as the library watches it: the folder itself, or,
// where its sample is presented from a copy, the folder of that copy (made or refreshed now),
// so that a deck opened from the library is the same file "Try a Sample" presents.
Result<std::filesystem::path> watched_samples_folder(const std::filesystem::path& folder,
                                                     const std::filesystem::path& installed);

}  // namespace tessavaron::slides
