#pragma once

// The listener of the presentation server: the accept loop on the bound listener, which hands
// each connection to a coroutine of its own (http_connection.hpp).

#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <memory>
#include <vector>

#include "server/routes/router.hpp"
#include "server/routes/socket_owner.hpp"
#include "server/state.hpp"

namespace tessavaron::server {

// Opens the lookup of who owns the sockets that reach a listener (TcpSocketOwners::open); its
// error says why this machine cannot tell.
using OwnerLookup =
    std::function<Result<TcpSocketOwners>(const boost::asio::ip::tcp::endpoint& listener)>;

// Serves HTTP (and upgrades "/ws" to the WebSocket hub) on the listeners (the loopback addresses
// at one port), each on its own executor, until the returned task is aborted. Each accepted
// connection gets a strand of its own, so the hub may run a reader and a writer on the stream it
// is handed. Aborting stops only the accept loops and closes the listeners; accepted connections
// keep running as tasks of their own. The runtime is only kept alive by its owner, never by the
// server, so that dropping the runtime stops everything.
//
// Every user of the machine can reach a loopback port, so a connection is served only when the
// socket at its other end belongs to the listener's own user; any other is closed before a byte
// of it is read. Where this machine cannot tell who owns a socket (`owners` fails), `state` has
// that said once on the error stream, and every connection is served.
std::unique_ptr<ServerTask> start_http_server(std::vector<boost::asio::ip::tcp::acceptor> listeners,
                                              const std::shared_ptr<const Router>& router,
                                              ServerState& state,
                                              const OwnerLookup& owners = TcpSocketOwners::open);
// The same with one listener.
std::unique_ptr<ServerTask> start_http_server(boost::asio::ip::tcp::acceptor listener,
                                              const std::shared_ptr<const Router>& router,
                                              ServerState& state,
                                              const OwnerLookup& owners = TcpSocketOwners::open);

}  // namespace tessavaron::server
