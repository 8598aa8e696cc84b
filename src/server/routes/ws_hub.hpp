#pragma once

// The WebSocket hub: one viewer session per upgraded "/ws" connection.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>

#include "server/state.hpp"

namespace tessavaron::server {

// Takes over a connection whose request is a WebSocket upgrade of "/ws" (the HTTP layer has
// already checked Host and Origin). Sends the current slide first, then forwards every broadcast
// and applies the viewer's own messages until the socket closes.
boost::asio::awaitable<void> run_viewer_session(
    boost::beast::tcp_stream stream,
    boost::beast::http::request<boost::beast::http::string_body> request,
    std::shared_ptr<ServerState> state);

}  // namespace tessavaron::server
