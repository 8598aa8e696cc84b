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

// Keeps the GL drivers out of this (the UI) process on a machine without a GPU, from the moment
// it is made until `release`. Without compositing the UI process never draws with GL, yet GDK
// probes GLX when it opens the display and WebKit opens an EGL display when the web context is
// made; each loads Mesa's software rasteriser and with it LLVM, about 20 MB of relocated library
// in a process that then never uses them. Made before `gtk_init`, released right after the web
// context exists and before any web view loads: the web processes start later with the
// environment as it was, and keep their GL (WebGL in a deck still works). Settings the user made
// are left alone; with a GPU nothing changes.
class GlFreeUiProcess {
 public:
  explicit GlFreeUiProcess(bool has_gpu);
  ~GlFreeUiProcess() { release(); }
  GlFreeUiProcess(const GlFreeUiProcess&) = delete;
  GlFreeUiProcess& operator=(const GlFreeUiProcess&) = delete;

  // Gives child processes started from now on the GL vendors again.
  void release();

 private:
  bool vendors_hidden_ = false;
};

// The context's caches sized for single-document viewers: WebKit's browser model keeps decoded
// resources and whole pages for going back, which no window here ever does.
void apply_cache_policy(WebKitWebContext* context);

}  // namespace tessavaron::shell
