#include "server/routes/ws_hub.hpp"

namespace tessavaron::server {

// Placeholder until the hub lands.
boost::asio::awaitable<void> run_viewer_session(
    boost::beast::tcp_stream, boost::beast::http::request<boost::beast::http::string_body>,
    std::shared_ptr<ServerState>) {
  co_return;
}

}  // namespace tessavaron::server
