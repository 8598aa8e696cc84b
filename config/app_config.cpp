/*
 * Builds the compiled-in application record and vets the one allowed override of the update
 * address. build_app_config fills the identity strings, a single 1200 by 800 main window, the
 * bundle icon paths, the embedded window icon, the updater's endpoint and key and the main
 * window's grants. It returns a failure when the icon or the key has the wrong length.
 * automation_update_manifest_url only decides whether a value may stand in for the manifest
 * address; build_app_config itself always sets the publisher's address.
 */
#include "config/app_config.hpp"

#include "config/grants.hpp"
#include "config/publisher.hpp"
#include "config/update_key.hpp"
#include "embedded/window_icon_32x32_rgba.hpp"

namespace tessavaron::config {

// Returns nothing unless both automation is on and a value is given. A value is then kept whole or
// refused whole, never trimmed.
std::optional<std::string> automation_update_manifest_url(bool automation, const char* value) {
  if (!automation || value == nullptr) {
    return std::nullopt;
  }
  const std::string_view url(value);
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    return std::nullopt;
  }
  // One plain address: no white space or control characters that could end up in a script.
  for (const char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
      return std::nullopt;
    }
  }
  return std::string(url);
}

Result<AppConfig> build_app_config() {
  AppConfig config;
  config.product_name = std::string(PRODUCT_NAME);
  config.version = std::string(VERSION);
  config.identifier = std::string(IDENTIFIER);
  config.description = std::string(DESCRIPTION);
  config.authors = std::string(AUTHORS);

  WindowConfig main;
  main.label = std::string(MAIN_WINDOW);
  main.url = "index.html";
  main.title = std::string(PRODUCT_NAME);
  main.width = 1200;
  main.height = 800;
  main.min_width = 900;
  main.min_height = 600;
  config.windows.push_back(std::move(main));

  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};

  const auto& icon = embedded::window_icon_32x32_rgba;
  // With window_icon_size at 32 this is 32 * 32 * 4 = 4096 bytes of RGBA. The casts make the
  // product in size_t rather than int.
  const std::size_t expected = static_cast<std::size_t>(config.window_icon_size) *
                               static_cast<std::size_t>(config.window_icon_size) * 4;
  if (icon.size() != expected) {
    return fail("the window icon has " + std::to_string(icon.size()) + " bytes, expected " +
                std::to_string(expected));
  }
  // The span points into the embedded bytes instead of copying them.
  config.window_icon_rgba = {reinterpret_cast<const unsigned char*>(icon.data()), icon.size()};

  config.updater.endpoints = {UPDATE_MANIFEST_URL};
  config.updater.pubkey = std::string(UPDATE_PUBLIC_KEY);
  // Only the length is checked here. The key's content is not decoded.
  if (config.updater.pubkey.size() != 152) {
    return fail("the update public key is not 152 characters");
  }

  config.main_window_grants = main_window_grants();
  return config;
}

}  // namespace tessavaron::config
