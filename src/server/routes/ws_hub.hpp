#pragma once

// The WebSocket hub: one viewer session per upgraded "/ws" connection.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>

#include "server/routes/ws_messages.hpp"
#include "server/state.hpp"

namespace tessavaron::server {

// Takes over a connection whose request is a WebSocket upgrade of "/ws" (the HTTP layer has
// already checked Host and Origin). Sends the current slide first, then forwards every broadcast
// and applies the viewer's own messages until the socket closes. The stream may be on any
// executor; the session moves its socket onto a strand of `viewers` (the runtime's viewer
// thread), where all viewers' sockets live, and runs there on its own: this returns at once.
boost::asio::awaitable<void> run_viewer_session(
    boost::beast::tcp_stream stream,
    boost::beast::http::request<boost::beast::http::string_body> request,
    std::shared_ptr<ServerState> state, boost::asio::any_io_executor viewers);

// What one readable viewer message changes, under one hold of the session lock. A viewer runs
// the deck's own scripts, so nothing it reports sets the presenter's bounds: "slideCount" changes
// nothing (the deck's slides are the parser's), and "navigate" to a slide the deck does not have
// is ignored; one to a slide it has sets the current slide, broadcasts it and moves the console
// there too (CONSOLE_SLIDE_EVENT), so that every view shows the same slide. "viewport" stores the
// size and emits "audience-viewport"; anything else, or a message without the fields its type
// needs, changes nothing.
void apply_viewer_message(ServerState& state, const WsIncoming& message);

}  // namespace tessavaron::server
