#include "shell/render_policy.hpp"

#include <string_view>
#include <system_error>

namespace tessavaron::shell {

bool has_gpu_render_node(const std::filesystem::path& dri) {
  std::error_code error;
  std::filesystem::directory_iterator entries(dri, error);
  if (error) return false;
  for (const auto& entry : entries) {
    if (std::string_view(entry.path().filename().c_str()).starts_with("renderD")) return true;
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

void apply_cache_policy(WebKitWebContext* context) {
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

}  // namespace tessavaron::shell
