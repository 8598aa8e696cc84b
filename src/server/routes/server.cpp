#include "server/routes/server.hpp"

namespace tessavaron::server {

// Placeholder until the server lands.
std::shared_ptr<const Router> build_router(std::shared_ptr<ServerState>, std::shared_ptr<Runtime>) {
  return nullptr;
}
std::unique_ptr<ServerTask> spawn_server(std::shared_ptr<Runtime>, boost::asio::ip::tcp::acceptor,
                                         std::shared_ptr<const Router>) {
  return nullptr;
}

}  // namespace tessavaron::server
