#include "shell/lifecycle.hpp"

#include <gtk/gtk.h>

#include "shell/gobject_ptr.hpp"

namespace tessavaron::shell {

void Lifecycle::exit(int code) {
  if (ending_) {
    return;
  }
  ending_ = true;
  exit_code_ = code;
  gtk_main_quit();
}

Status Lifecycle::restart() {
  std::vector<std::string> argv_text;
  argv_text.push_back(program_.string());
  argv_text.insert(argv_text.end(), arguments_.begin(), arguments_.end());
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (auto& argument : argv_text) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  GErrorPtr error;
  // A new process rather than exec: this one's sockets (the presentation server's port) and
  // windows end with it, and the new copy starts clean. GLib's spawn rather than the launcher of
  // lib: the new copy is the program file itself, not looked up on PATH, and keeps our standard
  // streams, so its log lines go where ours went.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                     ErrorOut(error))) {
    std::string message = error != nullptr ? error->message : "unknown error";
    if (previous_) {
      // The new program cannot start: the one that runs now goes back in its place.
      if (auto restored = previous_->restore(); !restored) {
        message += "; " + restored.error();
      }
      previous_.reset();
    }
    return fail("Failed to restart: " + message);
  }
  if (previous_) {
    previous_->discard();
    previous_.reset();
  }
  exit(0);
  return {};
}

}  // namespace tessavaron::shell
