#pragma once

// The local presentation server: the router over the shared state, and how its broadcasts share
// their fan-out with the runtime. The listener that serves a router is http_listener.hpp.

#include <memory>

#include "lib/runtime.hpp"
#include "server/state.hpp"

namespace tessavaron::server {

class Router;  // routes/router.hpp

// build_router: every route of the presentation server over a reference to the shared state.
std::shared_ptr<const Router> build_router(std::shared_ptr<ServerState> state,
                                           std::shared_ptr<Runtime> runtime);

// Lets large fan-outs of the state's broadcast channel share their writes with the runtime's
// worker pool; set once, where the state and the runtime that serves it meet. The channel keeps
// only a weak reference: a runtime that is gone takes no more shares.
void share_fanout(ServerState& state, const std::shared_ptr<Runtime>& runtime);

}  // namespace tessavaron::server
