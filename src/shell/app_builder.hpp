#pragma once

// A small builder in the manner of a web-view application framework: built-in components
// registered in order, a setup hook, one managed value, the command handler, then run with the
// compiled-in configuration.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "lib/command_bridge.hpp"
#include "lib/result.hpp"

namespace tessavaron::server {
class ServerState;
}

namespace tessavaron::shell {

struct App;

using Component = std::function<Status(App& app)>;
using SetupHook = std::function<Status(App& app)>;

class AppBuilder {
 public:
  AppBuilder& component(std::string name, Component component);
  AppBuilder& setup(SetupHook hook);
  // Managed state holds one value of a type; a second one is refused.
  bool manage(std::shared_ptr<server::ServerState> state);
  AppBuilder& command_handler(
      std::function<bool(std::string_view, const json::Json&, const CommandContext&, ReplyFn)>
          handler);

  // Creates the configured window, calls the setup hook and runs the event loop; answers the
  // loop's exit code. Failures before the loop runs end the process (exit code 101).
  int run(config::AppConfig config, std::span<char*> arguments);

 private:
  std::vector<std::pair<std::string, Component>> components_;
  SetupHook setup_;
  std::shared_ptr<server::ServerState> state_;
  std::function<bool(std::string_view, const json::Json&, const CommandContext&, ReplyFn)>
      command_handler_;
};

}  // namespace tessavaron::shell
