#pragma once

// The update component: check, download, install, download_and_install (PROTOCOL.md), with
// progress on the event "updater://progress". Checks and downloads run on the pool; the found
// updates are resources the page refers to by id. One download or install runs at a time: a
// second is refused while one is under way, whichever page or showing of the page asks.
//
// Thread use: registered and answered on the main thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "config/app_config.hpp"
#include "lib/runtime.hpp"
#include "lib/update/installer.hpp"
#include "lib/update/update_client.hpp"
#include "shell/components/events.hpp"
#include "shell/ipc_router.hpp"
#include "shell/lifecycle.hpp"

namespace tessavaron::shell {

class UpdaterComponent {
 public:
  // The program's file and its restart are the lifecycle's; an installed update hands it the
  // previous program to keep until the new one has started.
  UpdaterComponent(const config::AppConfig& config, Runtime& runtime, EventHub& events,
                   Lifecycle& lifecycle);

  // plugin:updater|… and plugin:resources|close.
  Status register_builtins(IpcRouter& router);

 private:
  struct Pending {
    update::AvailableUpdate update;
    std::shared_ptr<update::VerifiedDownload> download;  // once downloaded and verified
  };
  void download(std::uint64_t rid, bool then_install, const ReplyFn& reply);
  void install(std::uint64_t rid, const ReplyFn& reply);
  // The reply that ends a download or install, which lets the next one start.
  ReplyFn finishing(const ReplyFn& reply);

  update::UpdateSettings settings_;
  Runtime& runtime_;
  EventHub& events_;
  Lifecycle& lifecycle_;
  update::InstallKind install_kind_;
  std::uint64_t next_rid_ = 1;
  std::map<std::uint64_t, Pending> resources_;
  bool busy_ = false;  // a download or install is under way
};

}  // namespace tessavaron::shell
