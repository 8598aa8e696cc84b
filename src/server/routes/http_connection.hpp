#pragma once

// One HTTP connection of the presentation server: reads its requests one after another, checks
// the Host, routes them (upgrading "/ws" to the hub) and writes the answers with their CORS
// headers, until either side closes.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <cstdint>
#include <memory>
#include <string_view>

#include "server/routes/body_reader.hpp"
#include "server/routes/router.hpp"

namespace tessavaron::server {

// True when a Host header names this server on a loopback address: "localhost", "127.0.0.1" or
// "[::1]" (names without regard to ASCII case), with `port` (a Host without a port means 80).
// Requests naming any other host are refused, so a page on a foreign site whose name resolves to
// 127.0.0.1 cannot read the deck.
bool is_loopback_host(std::string_view host, std::uint16_t port);

// Serves the connection on its stream's executor; `port` is the server's own, for the Host rule.
// The connection is closed when it sits idle between requests, or when the client stops reading
// an answer (or sending a request), for `idle_timeout`; a slow but steady client is served to the
// end of any answer, however long that takes.
boost::asio::awaitable<void> serve_connection(boost::beast::tcp_stream stream,
                                              std::shared_ptr<const Router> router,
                                              std::uint16_t port,
                                              Duration idle_timeout = IDLE_TIMEOUT);

}  // namespace tessavaron::server
