// Rendering and cache policies: without them every web process keeps a software GL compositor and
// a browser's caches, about 100 MB more at rest, and nothing on the screen says so.

#include "shell/render_policy.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "shell/windows.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::shell {
namespace {

// Only the renderD node makes this true; a missing folder reads as no GPU rather than an error.
TEST(RenderPolicy, ARenderNodeMeansAGpu) {
  tessavaron::testing::TempDir temp;
  const auto dri = temp.path() / "dri";
  std::filesystem::create_directories(dri);
  // A card node alone drives a display; WebKit renders through a render node.
  std::ofstream(dri / "card0").put('\0');
  EXPECT_FALSE(has_gpu_render_node(dri));
  std::ofstream(dri / "renderD128").put('\0');
  EXPECT_TRUE(has_gpu_render_node(dri));
  EXPECT_FALSE(has_gpu_render_node(temp.path() / "missing"));
}

TEST(RenderPolicy, CompositesOnlyWithAGpu) {
  // Hardware compositing is chosen only when a GPU is present, and with no GPU it is off entirely.
  EXPECT_EQ(acceleration_policy(true), WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  EXPECT_EQ(acceleration_policy(false), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// Each row sets or clears the variable first, so no row depends on the one before. Without a GPU
// and with no user setting, GlFreeUiProcess points the variable at a path that does not exist;
// release restores the earlier state, whether unset or the user's value.
TEST(RenderPolicy, GlVendorsAreHiddenFromTheUiProcessUntilReleasedAndOnlyWithoutAGpu) {
  constexpr const char* VENDORS = "__EGL_VENDOR_LIBRARY_FILENAMES";
  struct Case {
    bool has_gpu;
    const char* users_value;  // nullptr: unset
    bool hidden_while_held;
  };
  const Case cases[] = {
      {false, nullptr, true},
      {false, "/etc/glvnd/egl_vendor.d/50_mesa.json", false},  // the user's choice stands
      {true, nullptr, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(::testing::Message()
                 << row.has_gpu << " " << (row.users_value ? row.users_value : "-"));
    if (row.users_value != nullptr) {
      setenv(VENDORS, row.users_value, 1);
    } else {
      unsetenv(VENDORS);
    }
    {
      GlFreeUiProcess gl_free(row.has_gpu);
      const char* during = std::getenv(VENDORS);
      if (row.hidden_while_held) {
        ASSERT_NE(during, nullptr);
        EXPECT_FALSE(std::filesystem::exists(during));
      } else if (row.users_value != nullptr) {
        EXPECT_STREQ(during, row.users_value);
      } else {
        EXPECT_EQ(during, nullptr);
      }
      gl_free.release();
      const char* after = std::getenv(VENDORS);
      if (row.users_value != nullptr) {
        EXPECT_STREQ(after, row.users_value);
      } else {
        EXPECT_EQ(after, nullptr);
      }
    }
  }
  // Clears the variable so later tests do not inherit the last row's setting.
  unsetenv(VENDORS);
}

// Needs a display. The ephemeral context must get the document-viewer cache model, and a window
// made through Windows must carry the acceleration policy for this machine's GPU state.
TEST(RenderPolicy, WindowsAndContextGetThePolicies) {
  if (!gtk_init_check(nullptr, nullptr)) {
    GTEST_SKIP() << "no display";
  }
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  apply_cache_policy(context);
  EXPECT_EQ(webkit_web_context_get_cache_model(context), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  {
    Windows windows(context, false, WindowHooks{}, {}, 32);
    WindowSpec spec;
    spec.label = "audience";
    spec.title = "Tessavaron";
    spec.url = "about:blank";
    spec.width = 320;
    spec.height = 180;
    ASSERT_TRUE(windows.create_external(spec));
    WebKitSettings* settings = webkit_web_view_get_settings(windows.view("audience"));
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings),
              acceleration_policy(has_gpu_render_node()));
    ASSERT_TRUE(windows.close("audience"));
    // Drains pending GTK events so the closed window is fully torn down before Windows and the
    // context go away.
    while (gtk_events_pending()) {
      gtk_main_iteration_do(FALSE);
    }
  }
  // The context is released only after Windows has left scope, so no view of it outlives it.
  g_object_unref(context);
}

}  // namespace
}  // namespace tessavaron::shell
