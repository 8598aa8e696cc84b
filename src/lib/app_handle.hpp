#pragma once

// What the core asks of the desktop framework: windows by label, application events and native
// dialogs. The desktop shell implements it over GTK and WebKit; tests use a fake.
//
// Thread use: every method may be called from any thread. Implementations run the work on the
// main thread and, where a result is returned, block the caller until it is there. Never call
// them from the main thread while it is expected to answer (the dialog methods in particular
// block until the user answers).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.hpp"
#include "lib/result.hpp"

namespace tessavaron {

struct WindowSpec {
  std::string label;
  std::string url;  // an external page, not the embedded front-end
  std::string title;
  int width = 0;  // inner size in logical pixels
  int height = 0;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot, e.g. "html"
};

// What a window's page is replaced with.
enum class NewPage { Empty, Address };

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  virtual bool has_window(std::string_view label) = 0;
  // Asks the window to close; the window may be gone only some time later.
  virtual Status close_window(std::string_view label) = 0;
  virtual Status create_window(const WindowSpec& spec) = 0;
  // Replaces the page of the window: nothing the old page's scripts left in the window (timers
  // included) outlives it. The page at `address` is loaded, and from then on that address is the
  // window's own (the only page its top frame takes); `NewPage::Empty` puts an empty page in (and
  // the address is not read). Nothing happens without such a window. Does not wait for the load.
  virtual void renew_page(std::string_view label, NewPage page, std::string_view address) = 0;
  // Forgets what pages left in the web engine of every window of the program: storage of every
  // kind, caches, cookies and service workers. Returns once they are gone; an error (said once on
  // the error stream) when the engine reported one or did not answer in a bounded time, and what
  // the pages left may then still be there.
  virtual Status forget_site_data() = 0;
  // Sends an application event with a JSON payload to every page that listens.
  virtual void emit_event(std::string_view event, const json::Json& payload) = 0;

  // Modal native dialogs. nullopt when the user cancelled.
  virtual std::optional<std::filesystem::path> pick_file(
      std::string_view title, const std::vector<FileFilter>& filters) = 0;
  virtual std::optional<std::filesystem::path> pick_folder(std::string_view title) = 0;
};

}  // namespace tessavaron
