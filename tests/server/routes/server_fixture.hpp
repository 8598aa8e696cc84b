#pragma once

// A real presentation server on a free loopback port, with the session filled by the test.

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "lib/runtime.hpp"
#include "server/routes/http_listener.hpp"
#include "server/routes/server.hpp"
#include "server/state.hpp"
#include "support/http_client.hpp"

namespace tessavaron::testing {

class RunningServer {
 public:
  RunningServer() : runtime_(Runtime::create(2, 2)), state_(server::ServerState::create()) {
    boost::asio::ip::tcp::acceptor listener(runtime_->io(),
                                            {boost::asio::ip::address_v4::loopback(), 0});
    port_ = listener.local_endpoint().port();
    server::share_fanout(*state_, runtime_);
    task_ = server::start_http_server(std::move(listener), server::build_router(state_, runtime_),
                                      *state_);
  }
  ~RunningServer() {
    task_.reset();
    runtime_.reset();
  }
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;

  std::uint16_t port() const { return port_; }
  const std::shared_ptr<server::ServerState>& state() const { return state_; }
  const std::shared_ptr<Runtime>& runtime() const { return runtime_; }
  void stop() { task_->abort(); }

  // Loads a deck into the session as start_presentation would, without parsing it.
  void load_deck(const std::filesystem::path& file_path, std::string html,
                 deck::ParsedPresentation parsed = {}) {
    state_->with_session([&](server::SessionState& session) {
      session.file_path = file_path.string();
      session.html = std::make_shared<const std::string>(std::move(html));
      session.slide_count = parsed.slide_list.size();
      session.parsed = std::make_shared<const deck::ParsedPresentation>(std::move(parsed));
      session.current_slide = 0;
    });
  }
  void unload_deck() {
    state_->with_session([](server::SessionState& session) {
      session.file_path.reset();
      session.html.reset();
      session.parsed.reset();
    });
  }

 private:
  std::shared_ptr<Runtime> runtime_;
  std::shared_ptr<server::ServerState> state_;
  std::uint16_t port_ = 0;
  std::unique_ptr<server::ServerTask> task_;
};

// One GET of a table of them and the answer it must get.
struct GetCase {
  std::string target;
  unsigned status;
  const char* body;  // nullptr: not checked
};

// Sends the GETs one after another on one connection and checks each answer's status and body;
// `also` checks what else the table's answers must show (it gets the case and the answer).
template <class Also>
void expect_answers(std::uint16_t port, std::span<const GetCase> cases, Also&& also) {
  HttpClient client(port);
  for (const auto& c : cases) {
    const HttpReply reply = client.get(c.target);
    EXPECT_EQ(reply.status, c.status) << c.target;
    if (c.body) {
      EXPECT_EQ(reply.body, c.body) << c.target;
    }
    also(c, reply);
  }
}

}  // namespace tessavaron::testing
