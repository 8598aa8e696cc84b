#pragma once

// Application events: pages listen by name and get a listener id; native code and pages emit.
// No GTK here: delivery to a window's page is the shell's `deliver` function.
//
// Thread use: main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "lib/json.hpp"
#include "shell/ipc_router.hpp"

namespace tessavaron::shell {

class EventHub {
 public:
  // Hands the event envelope text {"event","id","payload"} to the page of a window.
  using Deliver = std::function<void(std::string_view window_label, const std::string& envelope)>;

  explicit EventHub(Deliver deliver) : deliver_(std::move(deliver)) {}

  std::uint64_t listen(std::string_view window_label, std::string event);
  void unlisten(std::string_view window_label, std::uint64_t id);
  // Every window's listeners of `event`, or only those of `target_window` when given.
  void emit(std::string_view event, const json::Json& payload, std::string_view target_window = {});
  // A window's page is gone (closed or reloaded): its listeners go with it.
  void forget_window(std::string_view window_label);

  // plugin:event|listen, unlisten, emit, emit_to.
  void register_builtins(IpcRouter& router);

 private:
  struct Listener {
    std::string window_label;
    std::string event;
  };
  Deliver deliver_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Listener> listeners_;
};

}  // namespace tessavaron::shell
