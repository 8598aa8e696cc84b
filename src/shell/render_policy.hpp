#pragma once

// How web views render and how much the web context keeps, chosen for a presenter's window
// rather than a browser's: one document per window, no history to go back through, and no GPU
// to pretend to have.
//
// Thread use: main thread only.

#include <webkit2/webkit2.h>

#include <filesystem>

namespace tessavaron::shell {

// Whether this machine has a GPU that WebKit can render with: a DRM render node under `dri`.
bool has_gpu_render_node(const std::filesystem::path& dri = "/dev/dri");

// The compositing policy for a machine with or without a GPU. Without one, WebKit composites
// through Mesa's software rasteriser (llvmpipe), at about 100 MB more in every web process (GL
// contexts, a texture per layer tile, swap buffers) and more CPU than painting directly. Painting
// directly draws the same pages but for what only a compositor does: backdrop filters are left
// out and 3D transforms are drawn flat.
WebKitHardwareAccelerationPolicy acceleration_policy(bool has_gpu);

// Settings every window's view gets.
void apply_render_policy(WebKitSettings* settings, bool has_gpu);

// The context's caches sized for single-document viewers: WebKit's browser model keeps decoded
// resources and whole pages for going back, which no window here ever does.
void apply_cache_policy(WebKitWebContext* context);

}  // namespace tessavaron::shell
