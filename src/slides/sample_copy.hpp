#pragma once

// The sample as the presenter may change it. Filling one of its image slots stores a picture in
// an "assets" folder beside the deck; where the sample lies in a folder this user cannot write,
// or in the installed program's own samples folder (which root could write, and a package's
// files are never written), it is presented from a copy in the per-user data folder.

#include <filesystem>

#include "lib/result.hpp"

namespace tessavaron::slides {

// The folder of the copies, in the per-user data folder.
inline constexpr const char* SAMPLE_COPY_DIR = "samples";

// Whether a sample lying in `folder` is presented from a copy. `installed` is the installed
// program's samples folder; empty, or naming no folder, when there is none.
bool sample_needs_copy(const std::filesystem::path& folder, const std::filesystem::path& installed);

// The path of the sample's copy in the per-user data folder. The copy is made when it is
// missing or older than the sample (an update's newer sample replaces it), and carries the
// sample's modification time. With it, the other files and folders beside the sample that the
// copy's folder lacks are copied, its pictures among them; what the copy's folder already holds
// is never replaced, since it may be a picture the presenter stored. A link in the copy's folder
// is never followed: one in the copy's place is no copy, and nothing is copied through one to a
// folder. Any failure to copy the sample itself: "Failed to copy sample: {}".
Result<std::filesystem::path> copy_sample(const std::filesystem::path& sample);

}  // namespace tessavaron::slides
