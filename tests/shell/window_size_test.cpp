/*
 * Tests the opening window sizes: opening_size clamps the main window's configured size to the
 * monitor's work area in each dimension but not below a minimum, while fitted_size clamps a wanted
 * size to the work area with no minimum; an unknown or zero work area leaves either size as asked.
 */
#include "shell/window_size.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/app_config.hpp"

namespace tessavaron::shell {
namespace {

struct Case {
  const char* name;
  std::optional<WindowSize> work_area;
  WindowSize expected;
};

class OpeningSize : public testing::TestWithParam<Case> {};

TEST_P(OpeningSize, IsTheConfiguredSizeWithinTheWorkAreaButNeverBelowTheMinimum) {
  auto app = config::build_app_config();
  ASSERT_TRUE(app.ok()) << app.error();
  const config::WindowConfig& main = app->windows.front();
  EXPECT_EQ(opening_size(main, GetParam().work_area), GetParam().expected);
}

// The cases imply a configured 1200 x 800 and a minimum of 900 x 600; on the laptop the width
// stays 1200 while the height drops to the 736 left above the panel.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, OpeningSize,
    testing::Values(Case{"a_large_screen", WindowSize{1920, 1050}, {1200, 800}},
                    // A 1366 x 768 laptop with a 32 px panel.
                    Case{"a_laptop_with_a_panel", WindowSize{1366, 736}, {1200, 736}},
                    Case{"a_narrow_screen", WindowSize{1024, 1200}, {1024, 800}},
                    Case{"a_screen_below_the_minimum", WindowSize{800, 500}, {900, 600}},
                    Case{"no_monitor_known", std::nullopt, {1200, 800}},
                    Case{"an_empty_work_area", WindowSize{0, 0}, {1200, 800}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The audience window asks for 1920 x 1080 and takes no more than the monitor gives it.
TEST(FittedSize, IsTheWantedSizeWithinTheWorkArea) {
  const WindowSize wanted{1920, 1080};
  EXPECT_EQ(fitted_size(wanted, WindowSize{2560, 1400}), wanted);
  // A 1366-wide area below cuts only the width, since 1080 fits within 1200.
  EXPECT_EQ(fitted_size(wanted, WindowSize{1600, 1000}), (WindowSize{1600, 1000}));
  EXPECT_EQ(fitted_size(wanted, WindowSize{1366, 1200}), (WindowSize{1366, 1080}));
  EXPECT_EQ(fitted_size(wanted, std::nullopt), wanted);
  EXPECT_EQ(fitted_size(wanted, WindowSize{0, 0}), wanted);
}

}  // namespace
}  // namespace tessavaron::shell
