#pragma once

// The HTTP side of the presentation server: the accept loop on the bound listener and one
// coroutine per connection that reads requests, checks the Host, routes them (upgrading "/ws"
// to the hub) and writes the answers with their CORS headers.

#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <memory>
#include <string_view>

#include "server/routes/router.hpp"
#include "server/state.hpp"

namespace tessavaron::server {

// True when a Host header names this server on a loopback address: "localhost", "127.0.0.1" or
// "[::1]" (names without regard to ASCII case), with `port` (a Host without a port means 80).
// Requests naming any other host are refused, so a page on a foreign site whose name resolves to
// 127.0.0.1 cannot read the deck.
bool is_loopback_host(std::string_view host, std::uint16_t port);

// Starts accepting on `listener` on its own executor. Each accepted connection gets a strand of
// its own, so the hub may run a reader and a writer on the stream it is handed.
std::unique_ptr<ServerTask> start_http_server(boost::asio::ip::tcp::acceptor listener,
                                              std::shared_ptr<const Router> router);

}  // namespace tessavaron::server
