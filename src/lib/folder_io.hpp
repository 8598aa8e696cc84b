#pragma once

// Folders held open by descriptor, so that what is done inside one names its entries relative to
// it (the *_in calls of file_io.hpp): a link swapped in for the folder, or lying in it, is never
// followed on the way.

#include <filesystem>
#include <string>

#include "lib/file_io.hpp"
#include "lib/result.hpp"

namespace tessavaron {

// The folder open; links on the way to it are followed. The error text is the system's
// description.
Result<FileDescriptor> open_folder(const std::filesystem::path& folder);

// What open_folder_in does when the folder is missing.
enum class MissingFolder { Fail, Create };

// The folder `name` (one component) inside the open folder `parent`, open; made first (0777 less
// the umask) when it is missing and `missing` says so. A link in its place is never followed,
// whatever it points at: the error is then the system's text for ELOOP ("Too many levels of
// symbolic links"). Otherwise the error text is the system's description.
Result<FileDescriptor> open_folder_in(int parent, const std::string& name, MissingFolder missing);

}  // namespace tessavaron
