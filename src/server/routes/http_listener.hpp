#pragma once

// The listener of the presentation server: the accept loop on the bound listener, which hands
// each connection to a coroutine of its own (http_connection.hpp).

#include <boost/asio/ip/tcp.hpp>
#include <memory>

#include "server/routes/router.hpp"
#include "server/state.hpp"

namespace tessavaron::server {

// Serves HTTP (and upgrades "/ws" to the WebSocket hub) on the listener, on the listener's own
// executor, until the returned task is aborted. Each accepted connection gets a strand of its
// own, so the hub may run a reader and a writer on the stream it is handed. Aborting stops only
// the accept loop and closes the listener; accepted connections keep running as tasks of their
// own. The runtime is only kept alive by its owner, never by the server, so that dropping the
// runtime stops everything.
std::unique_ptr<ServerTask> start_http_server(boost::asio::ip::tcp::acceptor listener,
                                              std::shared_ptr<const Router> router);

}  // namespace tessavaron::server
