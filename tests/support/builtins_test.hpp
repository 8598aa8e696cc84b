#pragma once

// What the built-in components stand on in a shell test: a runtime, an event hub that delivers
// nowhere, the lifecycle of a program that is not there, and a router that runs each call in
// place with the main window's grants. The updater is made once the test has its config.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/app_config.hpp"
#include "config/grants.hpp"
#include "lib/command_bridge.hpp"
#include "lib/runtime.hpp"
#include "shell/components/events.hpp"
#include "shell/components/updater.hpp"
#include "shell/ipc_router.hpp"
#include "shell/lifecycle.hpp"

namespace tessavaron::testing {

class BuiltinsTest : public ::testing::Test {
 protected:
  explicit BuiltinsTest(unsigned blocking_threads)
      : runtime_(Runtime::create(1, blocking_threads)),
        hub_([](std::string_view, const std::string&) {}),
        lifecycle_("/nonexistent/tessavaron", {}),
        router_(
            CommandContext{nullptr, nullptr}, [](const std::function<void()>& work) { work(); },
            [](std::string_view) -> std::span<const std::string_view> {
              return config::main_window_grants();
            }) {}

  void start_updater(const config::AppConfig& config) {
    updater_.emplace(config, *runtime_, hub_, lifecycle_);
    EXPECT_TRUE(updater_->register_builtins(router_).ok());
  }

  std::shared_ptr<Runtime> runtime_;
  shell::EventHub hub_;
  shell::Lifecycle lifecycle_;
  shell::IpcRouter router_;
  std::optional<shell::UpdaterComponent> updater_;
};

}  // namespace tessavaron::testing
