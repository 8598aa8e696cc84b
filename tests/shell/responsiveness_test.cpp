/*
 * Checks how the presenter console's address is built and read back: the deck path is
 * percent-encoded into file, slide and port follow, and deck scripts off appends stage=pages,
 * which console_runs_deck_scripts detects.
 */
#include "shell/responsiveness.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tessavaron::shell {
namespace {

TEST(Responsiveness, TheConsolesAddressCarriesAnyPath) {
  // Space, &, =, #, % and the non-ASCII letter are each percent-encoded, Ü as its two UTF-8 bytes.
  const ConsolePlace place{"/home/ana/My talks/a&b=c #1 100%/Über.html", 3, 9531, true};
  EXPECT_EQ(console_address("tessavaron://localhost", place),
            "tessavaron://localhost/present?file=%2Fhome%2Fana%2FMy%20talks%2Fa%26b%3Dc%20%231%20"
            "100%25%2F%C3%9Cber.html&slide=3&port=9531");
  ConsolePlace pages = place;
  pages.deck_scripts = false;
  const std::string address = console_address("tessavaron://localhost", pages);
  EXPECT_TRUE(address.ends_with("&slide=3&port=9531&stage=pages")) << address;
  EXPECT_FALSE(console_runs_deck_scripts(address));
  EXPECT_TRUE(console_runs_deck_scripts(console_address("tessavaron://localhost", place)));
  // Only the parameter itself counts, not a deck whose name says so.
  EXPECT_TRUE(console_runs_deck_scripts(
      console_address("tessavaron://localhost", ConsolePlace{"/d/stage=pages", 0, 9531, true})));
  // After '#' the text is a fragment, not a query parameter, so scripts still run.
  EXPECT_TRUE(console_runs_deck_scripts("tessavaron://localhost/present?file=a#stage=pages"));
}

}  // namespace
}  // namespace tessavaron::shell
