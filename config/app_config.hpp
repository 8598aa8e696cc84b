#pragma once

// The application's configuration, compiled in: identity, the one window that exists at start,
// the icons, the update component's settings and the built-in commands window `main` may call.
// Built once at start-up and read only afterwards, so it may be read from any thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/identity.hpp"
#include "lib/result.hpp"
#include "lib/update/installer.hpp"

namespace tessavaron::config {

// The label of the one window that exists at start, the only one whose page may call commands.
inline constexpr std::string_view MAIN_WINDOW = "main";
// The architecture half of the update platform key.
inline constexpr std::string_view UPDATE_TARGET = "linux";
inline constexpr std::string_view UPDATE_ARCH = "x86_64";

struct WindowConfig {
  std::string label;
  std::string url;  // a page of the embedded front-end
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool drag_drop = true;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file (comment line and key line)
  update::InstallMode install_mode = update::InstallMode::Passive;  // the default: passive
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::string authors;
  std::vector<WindowConfig> windows;
  std::vector<std::string> bundle_icons;
  std::span<const unsigned char> window_icon_rgba;  // 32 x 32, 8 bits a channel, row by row
  int window_icon_size = 32;
  UpdaterConfig updater;
  // Built-in commands ("plugin:<area>|<command>") each window label may call.
  std::span<const std::string_view> main_window_grants;
};

// The environment variable that replaces the release-manifest address (the updater's endpoint and
// the front-end's fallback fetch) when the WebDriver started the program, so that tests can put a
// loopback release server in the publisher's place. The public key is never replaced: a stand-in
// server still gets nothing installed that our own key did not sign.
inline constexpr const char* UPDATE_MANIFEST_URL_VARIABLE = "TESSAVARON_UPDATE_MANIFEST_URL";

// The stand-in release-manifest address: `value` when the program runs under automation and it is
// an http or https address; nothing otherwise, and never for a program a user started.
std::optional<std::string> automation_update_manifest_url(bool automation, const char* value);

// Assembles the record from the compiled-in values, checking what the compiler cannot: the icon's
// size, the key's form, that window `main` exists.
Result<AppConfig> build_app_config();

}  // namespace tessavaron::config
