#include "server/audience_window.hpp"

#include <thread>

namespace tessavaron::server {

std::string audience_url(std::uint16_t port) {
  return "http://localhost:" + std::to_string(port) + "/audience";
}

Status open_audience_window(AppHandle& app, std::uint16_t port,
                            std::chrono::milliseconds close_wait) {
  if (app.has_window(AUDIENCE_WINDOW_LABEL)) {
    (void)app.close_window(AUDIENCE_WINDOW_LABEL);  // a refused close shows up as the taken label
    // Windows go some time after the request. The command runs on the blocking pool, so looking
    // again every few milliseconds costs nothing but that thread.
    const auto deadline = std::chrono::steady_clock::now() + close_wait;
    while (app.has_window(AUDIENCE_WINDOW_LABEL) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  WindowSpec spec;
  spec.label = std::string(AUDIENCE_WINDOW_LABEL);
  spec.url = audience_url(port);
  spec.title = std::string(AUDIENCE_WINDOW_TITLE);
  spec.width = AUDIENCE_WINDOW_WIDTH;
  spec.height = AUDIENCE_WINDOW_HEIGHT;
  if (auto created = app.create_window(spec); !created) {
    return fail("Failed to open audience window: " + created.error());
  }
  return {};
}

Status close_audience_window(AppHandle& app) {
  if (!app.has_window(AUDIENCE_WINDOW_LABEL)) {
    return {};
  }
  return app.close_window(AUDIENCE_WINDOW_LABEL);
}

}  // namespace tessavaron::server
