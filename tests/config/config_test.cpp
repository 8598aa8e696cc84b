/*
 * Checks the settings that build_app_config compiles in: the product identity, the one main
 * window, the bundle icons, the window icon's pixel buffer and the updater settings. It also
 * checks the rule that takes an update manifest address only under automation, the publisher
 * address macros, and the main window's grant list. Each test calls the code under test afresh, so
 * the tests share no state and may run in any order.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "config/app_config.hpp"
#include "config/grants.hpp"
#include "config/publisher.hpp"
#include "lib/update/minisign.hpp"

namespace tessavaron::config {
namespace {

TEST(AppConfig, IdentityWindowAndIconsAreThoseCompiledIn) {
  auto config = build_app_config();
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->product_name, "Tessavaron");
  EXPECT_EQ(config->version, "0.9.1");
  EXPECT_EQ(config->identifier, "com.tessavaron.desktop");
  EXPECT_EQ(config->description, "A local-first HTML presentation app");
  EXPECT_EQ(config->authors, "The Tessavaron developers");
  ASSERT_EQ(config->windows.size(), 1u);
  const auto& main = config->windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Tessavaron");
  EXPECT_EQ(main.width, 1200);
  EXPECT_EQ(main.height, 800);
  EXPECT_EQ(main.min_width, 900);
  EXPECT_EQ(main.min_height, 600);
  EXPECT_TRUE(main.drag_drop);
  EXPECT_EQ(config->bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                            "icons/128x128@2x.png",
                                                            "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(config->window_icon_size, 32);
  // The icon is 32 by 32 pixels at four bytes each, so its buffer holds 32 × 32 × 4 = 4096 bytes,
  // and the alpha scan below relies on that layout.
  EXPECT_EQ(config->window_icon_rgba.size(), 4096u);
  // Not a blank square: the icon has opaque and transparent pixels.
  std::set<unsigned> alphas;
  // Alpha is the fourth byte of each RGBA pixel, so the scan starts at index 3 and steps by 4.
  // Over 4096 bytes that reads 1024 alpha values.
  for (std::size_t i = 3; i < config->window_icon_rgba.size(); i += 4) {
    alphas.insert(config->window_icon_rgba[i]);
  }
  // Fully transparent (0) and fully opaque (255) pixels must both be present. Other alpha levels
  // may appear as well without failing the test.
  EXPECT_TRUE(alphas.count(0) == 1 && alphas.count(255) == 1);
}

TEST(AppConfig, UpdaterSettingsHoldTheEndpointAndAReadableKey) {
  auto config = build_app_config();
  ASSERT_TRUE(config.ok());
  ASSERT_EQ(config->updater.endpoints.size(), 1u);
  EXPECT_TRUE(config->updater.endpoints.front().starts_with("https://"));
  EXPECT_TRUE(config->updater.endpoints.front().ends_with("/latest.json"));
  // The key text is checked by its length first, and then decode_public_key must accept it. A key
  // of the right length that does not decode still fails.
  EXPECT_EQ(config->updater.pubkey.size(), 152u);
  EXPECT_TRUE(update::decode_public_key(config->updater.pubkey).ok());
  EXPECT_EQ(config->updater.install_mode, update::InstallMode::Passive);
}

TEST(AppConfig, OnlyAutomationTakesAStandInReleaseManifestAddress) {
  const char* loopback = "http://127.0.0.1:4711/latest.json";
  // The first argument says whether the program runs under automation, and the second is the
  // variable's text. An https address is accepted as well as a loopback http one.
  EXPECT_EQ(automation_update_manifest_url(true, loopback), std::optional<std::string>(loopback));
  EXPECT_EQ(automation_update_manifest_url(true, "https://updates.example/latest.json"),
            std::optional<std::string>("https://updates.example/latest.json"));
  // A program a user started never reads the variable.
  EXPECT_EQ(automation_update_manifest_url(false, loopback), std::nullopt);
  // Each of these texts yields nullopt: an empty text, a file or ftp scheme, an address with a
  // space, and one with a line feed and a quote.
  for (const char* refused : {"", "file:///tmp/latest.json", "ftp://127.0.0.1/latest.json",
                              "http://127.0.0.1/a b", "http://127.0.0.1/\n\"x"}) {
    EXPECT_EQ(automation_update_manifest_url(true, refused), std::nullopt) << refused;
  }
  // A null text also gives nullopt rather than being read.
  EXPECT_EQ(automation_update_manifest_url(true, nullptr), std::nullopt);
}

TEST(PublisherSettings, NameOneRepositoryWhoseManifestTheSkillStatusReads) {
  // These names are macros from publisher.hpp. The checks tie the manifest and install script
  // addresses to the same repository prefix, so they cannot name different repositories.
  const std::string repo_url = SKILL_REPO_URL;
  EXPECT_TRUE(repo_url.starts_with("https://"));
  EXPECT_TRUE(repo_url.ends_with("/" + std::string(SKILL_REPO)));
  EXPECT_TRUE(std::string(SKILL_MANIFEST_URL).starts_with(repo_url + "/"));
  EXPECT_TRUE(std::string(SKILL_MANIFEST_URL).ends_with("/main/.claude-plugin/plugin.json"));
  EXPECT_TRUE(std::string(SKILL_INSTALL_SCRIPT_URL).starts_with(repo_url + "/"));
  EXPECT_TRUE(std::string(SKILL_INSTALL_SCRIPT_URL).ends_with("/main/remote-install.sh"));
  EXPECT_TRUE(std::string(UPDATE_MANIFEST_URL).ends_with("/latest.json"));
}

TEST(Grants, WindowMainHasTheDefaultCommandsAndTheClipboardPicture) {
  const auto grants = main_window_grants();
  // There are 102 names, and the set built from them also holds 102, so no grant is listed twice.
  ASSERT_EQ(grants.size(), 102u);
  std::set<std::string_view> unique(grants.begin(), grants.end());
  EXPECT_EQ(unique.size(), 102u);
  std::map<std::string, int> per_area;
  for (auto name : grants) {
    ASSERT_TRUE(name.starts_with("plugin:")) << name;
    // Each grant has the form "plugin:<area>|<command>", and the area lies between the 7-character
    // prefix and the bar. For example, "plugin:event|listen" has its bar at 12, so substr(7, 12 -
    // 7) gives "event".
    const auto bar = name.find('|');
    ASSERT_NE(bar, std::string_view::npos) << name;
    ++per_area[std::string(name.substr(7, bar - 7))];
  }
  // The per-area counts sum to 7+1+5+4+5+22+2+8+2+1+11+4+4+26 = 102, which matches the total
  // above, so no grant falls outside these areas.
  const std::map<std::string, int> expected = {
      {"app", 7},   {"clipboard", 1}, {"dialog", 5},  {"event", 4},   {"image", 5},
      {"menu", 22}, {"opener", 2},    {"path", 8},    {"process", 2}, {"resources", 1},
      {"tray", 11}, {"updater", 4},   {"webview", 4}, {"window", 26}};
  EXPECT_EQ(per_area, expected);
  // Every one of these names must be in the grant list.
  for (auto used :
       {"plugin:app|version", "plugin:dialog|save", "plugin:event|listen", "plugin:event|unlisten",
        "plugin:opener|open_url", "plugin:process|restart", "plugin:updater|check",
        "plugin:updater|download_and_install", "plugin:clipboard|read_image"}) {
    EXPECT_TRUE(unique.count(used) == 1) << used;
  }
  // Windows may be queried, never moved or closed from a page.
  for (auto refused :
       {"plugin:window|close", "plugin:window|set_size", "plugin:webview|create_webview"}) {
    EXPECT_TRUE(unique.count(refused) == 0) << refused;
  }
}

}  // namespace
}  // namespace tessavaron::config
