#pragma once

// Listing one folder, one level, for the library's lookups.

#include <filesystem>
#include <vector>

namespace tessavaron::slides {

// The file names of the entries lying directly in the folder, in the order the system lists
// them ("." and ".." left out). An entry the system fails to read is passed over and the listing
// goes on with the next one; it ends when reads keep failing. A folder that cannot be opened
// lists nothing.
std::vector<std::filesystem::path> folder_entry_names(const std::filesystem::path& folder);

}  // namespace tessavaron::slides
