/*
 * The constructor makes the one broadcast channel and hands the session that same channel to
 * publish on.
 */
#include "server/state.hpp"

namespace tessavaron::server {

ServerState::ServerState() : channel_(BroadcastChannel::create(BROADCAST_CAPACITY)) {
  session_.tx = channel_;
}

std::shared_ptr<ServerState> ServerState::create() {
  return std::shared_ptr<ServerState>(new ServerState());
}

}  // namespace tessavaron::server
