// A small program that runs the real command bridge, session and server without a desktop, for
// the browser tests: one JSON command per line on standard input,
//   {"id":1,"cmd":"start_presentation","args":{"filePath":"/tmp/deck.html","port":0}}
// and one JSON line per reply on standard output,
//   {"id":1,"ok":true,"value":{"port":40123,"slide_count":3}}
// Application events (a viewer's "audience-viewport") are printed as {"event":...,"payload":...}
// so that tests can see them. The program ends when its input ends.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "lib/app_handle.hpp"
#include "lib/command_bridge.hpp"
#include "lib/json.hpp"
#include "lib/runtime.hpp"
#include "program/commands.hpp"
#include "server/routes/server.hpp"
#include "server/state.hpp"

namespace {

using tessavaron::json::Json;
using tessavaron::json::OrderedJson;

// Replies come from the runtime's threads; one lock keeps each line whole.
class Output {
 public:
  void line(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

// Windows are only remembered by label (so that opening the audience window twice behaves as in
// the application) and events are printed; dialogs always answer "cancelled".
class HeadlessApp final : public tessavaron::AppHandle {
 public:
  explicit HeadlessApp(std::shared_ptr<Output> output) : output_(std::move(output)) {}

  bool has_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    return windows_.count(std::string(label)) != 0;
  }
  tessavaron::Status close_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    windows_.erase(std::string(label));
    return {};
  }
  tessavaron::Status create_window(const tessavaron::WindowSpec& spec) override {
    std::lock_guard lock(mutex_);
    windows_.insert(spec.label);
    return {};
  }
  void renew_page(std::string_view, tessavaron::NewPage, std::string_view) override {}
  tessavaron::Status forget_site_data() override { return {}; }
  void emit_event(std::string_view event, const Json& payload) override {
    OrderedJson line;
    line["event"] = std::string(event);
    line["payload"] = OrderedJson::parse(payload.dump());
    output_->line(tessavaron::json::write_compact(line));
  }
  std::optional<std::filesystem::path> pick_file(
      std::string_view, const std::vector<tessavaron::FileFilter>&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> pick_folder(std::string_view) override {
    return std::nullopt;
  }

 private:
  std::shared_ptr<Output> output_;
  std::mutex mutex_;
  std::set<std::string> windows_;
};

// Counts replies still to come, so that the end of the input does not cut one off.
class Pending {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void done() {
    std::lock_guard lock(mutex_);
    --count_;
    changed_.notify_all();
  }
  void wait_all(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

std::string reply_line(const std::string& id_json, bool ok, const std::string& value_json) {
  return "{\"id\":" + id_json + ",\"ok\":" + (ok ? "true" : "false") + ",\"value\":" + value_json +
         "}";
}

std::string quoted(const std::string& text) { return tessavaron::json::write_compact(Json(text)); }

}  // namespace

int main() try {
  auto output = std::make_shared<Output>();
  auto pending = std::make_shared<Pending>();
  // The session and its runtime meet here as they do in the program.
  const auto state = tessavaron::server::ServerState::create();
  const tessavaron::CommandContext context{std::make_shared<HeadlessApp>(output),
                                           tessavaron::Runtime::create()};
  tessavaron::server::share_fanout(*state, context.runtime);
  const tessavaron::CommandRegistry commands = tessavaron::program::program_commands(state);

  std::string text;
  while (std::getline(std::cin, text)) {
    if (text.find_first_not_of(" \t\r") == std::string::npos) {
      continue;
    }
    auto request = tessavaron::json::parse_strict(text);
    if (!request || !request->is_object()) {
      output->line(reply_line("null", false, quoted("unreadable command line: " + text)));
      continue;
    }
    const std::string id =
        request->contains("id") ? tessavaron::json::write_compact((*request)["id"]) : "null";
    const Json* command = request->contains("cmd") ? &(*request)["cmd"] : nullptr;
    if (command == nullptr || !command->is_string()) {
      output->line(reply_line(id, false, quoted("missing field `cmd`")));
      continue;
    }
    const Json arguments = request->contains("args") ? (*request)["args"] : Json::object();
    pending->add();
    commands.dispatch(command->get<std::string>(), arguments, context,
                      [output, pending, id](const tessavaron::CommandReply& reply) {
                        output->line(reply_line(id, reply.ok, reply.json));
                        pending->done();
                      });
  }
  pending->wait_all(std::chrono::seconds(10));
  // Open viewer connections would keep the runtime's threads busy; nothing is left to write.
  std::fflush(stdout);
  std::_Exit(0);
} catch (const std::exception& error) {
  // A fault here is the test harness's own; say it and let the test that started it fail.
  std::cerr << "test server: " << error.what() << "\n";
  return 1;
}
