#include "lib/reveal_in_folder.hpp"

#include <filesystem>

#include "lib/file_uri.hpp"
#include "lib/process_launch.hpp"

namespace tessavaron {
namespace fs = std::filesystem;
namespace {

fs::path absolute_or_same(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  return error ? fs::path(path) : absolute;
}

}  // namespace

std::vector<std::string> show_items_arguments(const std::string& path) {
  // The URI is percent-encoded, so it holds no quote or backslash that could break out of the
  // GVariant string literal.
  return {"call",
          "--session",
          "--dest",
          "org.freedesktop.FileManager1",
          "--object-path",
          "/org/freedesktop/FileManager1",
          "--method",
          "org.freedesktop.FileManager1.ShowItems",
          "--timeout",
          std::to_string(SHOW_ITEMS_TIMEOUT.count()),
          "['" + file_uri(absolute_or_same(path).native()) + "']",
          "''"};
}

Status reveal_in_folder(const std::string& path) {
  // The caller's thread and its reply wait for this call (the window does not), so it is bounded
  // twice: D-Bus's own time-out (its default is 25 s), and a kill a little later should gdbus
  // itself hang.
  auto shown = run_program_within("gdbus", show_items_arguments(path),
                                  SHOW_ITEMS_TIMEOUT + std::chrono::seconds(1));
  if (shown && *shown == 0) {
    return {};
  }
  // No file manager on the session bus: open the folder that holds the file instead.
  fs::path folder = absolute_or_same(path).parent_path();
  if (folder.empty()) {
    folder = ".";
  }
  // Some desktops run the file manager in xdg-open's foreground until it is closed: nobody
  // waits for it.
  auto opened = start_program_detached("xdg-open", {folder.native()});
  if (!opened) {
    return fail("Failed to reveal in xdg-open: " + opened.error());
  }
  return {};
}

}  // namespace tessavaron
