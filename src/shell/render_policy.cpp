#include "shell/render_policy.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace tessavaron::shell {

bool has_gpu_render_node(const std::filesystem::path& dri) {
  std::error_code error;
  std::filesystem::directory_iterator entries(dri, error);
  if (error) {
    return false;
  }
  for (const auto& entry : entries) {
    if (std::string_view(entry.path().filename().c_str()).starts_with("renderD")) {
      return true;
    }
  }
  return false;
}

WebKitHardwareAccelerationPolicy acceleration_policy(bool has_gpu) {
  return has_gpu ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

void apply_render_policy(WebKitSettings* settings, bool has_gpu) {
  webkit_settings_set_hardware_acceleration_policy(settings, acceleration_policy(has_gpu));
}

namespace {
// GDK's switch for its own GL use, and libglvnd's list of EGL vendor files: naming a file that
// does not exist leaves no vendor, so EGL opens no display and loads no driver.
constexpr const char* GDK_GL_VARIABLE = "GDK_GL";
constexpr const char* EGL_VENDORS_VARIABLE = "__EGL_VENDOR_LIBRARY_FILENAMES";
constexpr const char* NO_EGL_VENDOR = "/nonexistent/tessavaron-no-egl-vendor.json";
}  // namespace

GlFreeUiProcess::GlFreeUiProcess(bool has_gpu) {
  if (has_gpu) {
    return;
  }
  // Only GDK reads this one, and nothing in the UI process wants GDK's GL; it stays set.
  setenv(GDK_GL_VARIABLE, "disable", 0);
  if (std::getenv(EGL_VENDORS_VARIABLE) == nullptr) {
    setenv(EGL_VENDORS_VARIABLE, NO_EGL_VENDOR, 1);
    vendors_hidden_ = true;
  }
}

void GlFreeUiProcess::release() {
  if (!vendors_hidden_) {
    return;
  }
  unsetenv(EGL_VENDORS_VARIABLE);
  vendors_hidden_ = false;
}

void apply_cache_policy(WebKitWebContext* context) {
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

}  // namespace tessavaron::shell
