#pragma once

// Where the samples folder that ships with the application is looked for.

#include <filesystem>
#include <vector>

namespace tessavaron::slides {

// SAMPLE_DIR_CANDIDATES, in order: "samples" and "../samples" relative to the working
// directory, then the installed location beside the executable ("../share/tessavaron/samples"
// from its folder). The last is an empty path, naming no folder, when the executable's path
// cannot be determined.
std::vector<std::filesystem::path> sample_dir_candidates();

}  // namespace tessavaron::slides
