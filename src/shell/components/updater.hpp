#pragma once

// The update component: check, download, install, download_and_install (PROTOCOL.md), with
// progress on the event "updater://progress". Checks and downloads run on the pool; the found
// updates are resources the page refers to by id.
//
// Thread use: registered and answered on the main thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "config/app_config.hpp"
#include "lib/runtime.hpp"
#include "lib/update/update_client.hpp"
#include "shell/components/events.hpp"
#include "shell/ipc_router.hpp"

namespace tessavaron::shell {

class UpdaterComponent {
 public:
  UpdaterComponent(const config::AppConfig& config, Runtime& runtime, EventHub& events,
                   std::filesystem::path program);

  // plugin:updater|… and plugin:resources|close.
  Status register_builtins(IpcRouter& router);

 private:
  struct Pending {
    update::AvailableUpdate update;
    std::optional<std::string> bytes;  // downloaded and verified
  };
  void download(std::uint64_t rid, bool then_install, const ReplyFn& reply);
  void install(std::uint64_t rid, const ReplyFn& reply);

  update::UpdateSettings settings_;
  Runtime& runtime_;
  EventHub& events_;
  std::filesystem::path program_;
  std::uint64_t next_rid_ = 1;
  std::map<std::uint64_t, Pending> resources_;
};

}  // namespace tessavaron::shell
