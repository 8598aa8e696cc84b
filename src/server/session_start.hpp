#pragma once

// Starting and stopping a presentation: the deck goes into the session and the local server
// task is started on the loopback interface (or stopped).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "lib/app_handle.hpp"
#include "lib/json.hpp"
#include "lib/result.hpp"
#include "lib/runtime.hpp"
#include "server/state.hpp"

namespace tessavaron::server {

inline constexpr std::uint16_t DEFAULT_PORT = 9527;

struct StartResult {
  std::uint16_t port = 0;
  std::size_t slide_count = 0;
};
json::OrderedJson to_json(const StartResult& result);

// Aborts any running server, reads and parses the deck, broadcasts "reload" and stores the deck
// in the session, then binds 127.0.0.1 and ::1 on `port` (DEFAULT_PORT when absent, any port free
// on both when that fails) and starts the server there. What a failure leaves behind: before the
// deck is stored, the previous deck stays (its server is stopped all the same); after, the new deck
// stays with no server.
Result<StartResult> start_presentation(const std::shared_ptr<ServerState>& state,
                                       const std::shared_ptr<AppHandle>& app,
                                       const std::shared_ptr<Runtime>& runtime,
                                       const std::string& file_path,
                                       std::optional<std::uint16_t> port);

// Aborts the server and clears the deck; viewers stay connected and nothing is broadcast.
void stop_presentation(ServerState& state);

}  // namespace tessavaron::server
