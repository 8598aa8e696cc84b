#pragma once

// The local presentation server: the router over the shared state and the server task that
// accepts connections on a bound listener.

#include <boost/asio/ip/tcp.hpp>
#include <memory>

#include "lib/runtime.hpp"
#include "server/state.hpp"

namespace tessavaron::server {

class Router;  // routes/router.hpp

// build_router: every route of the presentation server over a reference to the shared state.
std::shared_ptr<const Router> build_router(std::shared_ptr<ServerState> state,
                                           std::shared_ptr<Runtime> runtime);

// run_server as a task on the runtime: serves HTTP (and upgrades "/ws" to the WebSocket hub) on
// the listener until the returned task is aborted. Aborting stops only the accept loop and
// closes the listener; accepted connections keep running as tasks of their own.
std::unique_ptr<ServerTask> spawn_server(boost::asio::ip::tcp::acceptor listener,
                                         std::shared_ptr<const Router> router);

}  // namespace tessavaron::server
