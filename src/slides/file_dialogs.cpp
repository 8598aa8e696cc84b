/*
 * Shows the native open-file and pick-folder dialogs and answers the chosen path as text. A
 * cancelled dialog answers nothing, and a path whose native bytes are not UTF-8 fails.
 */
#include "slides/file_dialogs.hpp"

#include "lib/file_io.hpp"

namespace tessavaron::slides {

Result<std::optional<std::string>> open_file(AppHandle& app) {
  auto chosen =
      app.pick_file("Open HTML Presentation", {FileFilter{"HTML Files", {"html", "htm"}}});
  if (!chosen) {
    return std::optional<std::string>();
  }
  // A path that is not UTF-8 is refused rather than converted lossily, so the returned text always
  // names the exact path that was chosen.
  if (!is_valid_utf8(chosen->native())) {
    return fail("File path contains invalid UTF-8");
  }
  return std::optional<std::string>(chosen->native());
}

Result<std::optional<std::string>> pick_folder(AppHandle& app) {
  auto chosen = app.pick_folder("Select Presentation Folder");
  if (!chosen) {
    return std::optional<std::string>();
  }
  if (!is_valid_utf8(chosen->native())) {
    return fail("Folder path contains invalid UTF-8");
  }
  return std::optional<std::string>(chosen->native());
}

}  // namespace tessavaron::slides
