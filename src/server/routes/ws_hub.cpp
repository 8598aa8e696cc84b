#include "server/routes/ws_hub.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <exception>
#include <string_view>
#include <utility>
#include <variant>

namespace tessavaron::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// The WebSocket implementation's usual ceiling for one message; frames stay below Beast's own
// buffer limits.
constexpr std::size_t MAX_MESSAGE_BYTES = std::size_t{64} << 20;
// How long a closing handshake may take before the socket is dropped. It only matters when the
// hub itself closes a lagging viewer that has stopped answering.
constexpr auto CLOSE_HANDSHAKE_TIMEOUT = std::chrono::seconds(10);

// Beast's websocket stream runs its own timers on the stream's executor. The runtime's
// io_context is run by several threads, so that executor has to be a strand, or a timer handler
// could run beside the session's own reads and writes. A stream already on a strand is kept;
// any other is moved to a fresh strand by handing the descriptor over.
beast::tcp_stream onto_strand(beast::tcp_stream stream) {
  stream.expires_never();  // whatever limit the HTTP layer set for reading the request
  const auto& executor = stream.get_executor();
  if (executor.target<asio::strand<asio::io_context::executor_type>>() != nullptr ||
      executor.target<asio::strand<asio::any_io_executor>>() != nullptr) {
    return stream;
  }
  auto strand = asio::make_strand(executor);
  tcp::socket socket = stream.release_socket();
  boost::system::error_code error;
  const auto protocol = socket.local_endpoint(error).protocol();
  if (error) {
    return beast::tcp_stream(std::move(socket));
  }
  const auto handle = socket.release(error);
  if (error) {
    return beast::tcp_stream(std::move(socket));
  }
  return beast::tcp_stream(tcp::socket(strand, protocol, handle));
}

// Wakes a viewer's send task from the producers' threads. The channel holds at most one token,
// so a burst of sends while the task is busy writing costs one wake-up, and a token sent between
// the task's last look at the receiver and its wait is kept, so no wake-up is ever lost. Held
// through one shared pointer, the broadcast channel copies the waker without allocating.
struct Wakeup {
  explicit Wakeup(const asio::any_io_executor& executor) : tokens(executor, 1) {}
  asio::experimental::concurrent_channel<void(boost::system::error_code)> tokens;
};

// One viewer. Both coroutines (the receive loop in `run` and the send task
// `forward_broadcasts`) run on the stream's strand, so every member but the thread-safe
// `wakeup_` is touched from that strand only.
class ViewerSession : public std::enable_shared_from_this<ViewerSession> {
 public:
  ViewerSession(beast::tcp_stream stream, std::shared_ptr<ServerState> state)
      : ws_(std::move(stream)),
        wakeup_(std::make_shared<Wakeup>(ws_.get_executor())),
        state_(std::move(state)) {}

  asio::any_io_executor executor() { return ws_.get_executor(); }

  asio::awaitable<void> run(beast::http::request<beast::http::string_body> request) {
    // The server sends no pings of its own and closes no connection for being idle.
    ws_.set_option(websocket::stream_base::timeout{CLOSE_HANDSHAKE_TIMEOUT,
                                                   websocket::stream_base::none(), false});
    ws_.read_message_max(MAX_MESSAGE_BYTES);
    // Each broadcast leaves as exactly one text frame.
    ws_.auto_fragment(false);
    ws_.text(true);

    auto [accept_error] = co_await ws_.async_accept(request, use_tuple);
    if (accept_error) {
      co_return;
    }

    // Copying the slide and subscribing under one hold keeps the first navigate and the
    // broadcasts in step: a navigate_slide either happened before (and the copy shows it) or
    // comes after (and reaches the new receiver).
    auto [slide, receiver] = state_->with_session([](SessionState& session) {
      return std::make_pair(session.current_slide, session.tx->subscribe());
    });
    receiver_ = std::move(receiver);
    receiver_->set_waker(
        [wakeup = wakeup_] { wakeup->tokens.try_send(boost::system::error_code()); });

    // From here on only the send task writes, so the navigate goes out before any broadcast.
    asio::co_spawn(executor(), forward_broadcasts(navigate_text(slide)),
                   [self = shared_from_this()](const std::exception_ptr&) {});

    co_await receive_loop();

    // Aborting the send task: it checks the flag whenever it wakes, and closing the socket ends
    // a write that a stalled viewer would otherwise hold open.
    receive_ended_ = true;
    wakeup_->tokens.close();
    boost::system::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
  }

 private:
  asio::awaitable<void> receive_loop() {
    beast::flat_buffer buffer;
    for (;;) {
      auto [error, bytes] = co_await ws_.async_read(buffer, use_tuple);
      if (error) {
        co_return;
      }
      // Binary frames are dropped; Beast answers pings itself and hands neither pings nor pongs
      // to a read.
      if (ws_.got_text()) {
        const std::string_view text(static_cast<const char*>(buffer.data().data()), buffer.size());
        if (auto message = deserialize_ws_incoming(text); message.ok()) {
          apply_viewer_message(*state_, *message);
        }
      }
      buffer.consume(buffer.size());
    }
  }

  // Lag policy: a viewer that fell more than the channel's capacity behind is closed rather
  // than fed the rest. The texts it lost may hold a navigate, a "reload" or half a stroke; after
  // skipping them it would show a wrong slide or broken drawings until the presenter happened to
  // navigate again. Closed, the viewer script reconnects within a second or two and starts
  // again from the navigate of the current slide, which also clears any half-drawn annotation.
  asio::awaitable<void> forward_broadcasts(std::string first_text) {
    // A failed first send is ignored: the loop ends at its next failed send.
    co_await ws_.async_write(asio::buffer(first_text), use_tuple);
    for (;;) {
      if (receive_ended_) {
        co_return;
      }
      auto next = receiver_->try_receive();
      if (std::holds_alternative<Empty>(next)) {
        auto [closed] = co_await wakeup_->tokens.async_receive(use_tuple);
        if (closed) {
          co_return;
        }
        continue;
      }
      if (std::holds_alternative<Lagged>(next)) {
        co_await ws_.async_close(
            websocket::close_reason(websocket::close_code::try_again_later, "lagged"), use_tuple);
        co_return;
      }
      const SharedText& text = std::get<SharedText>(next);
      auto [error, bytes] = co_await ws_.async_write(asio::buffer(*text), use_tuple);
      if (error) {
        co_return;
      }
    }
  }

  websocket::stream<beast::tcp_stream> ws_;
  std::shared_ptr<Wakeup> wakeup_;
  std::shared_ptr<ServerState> state_;
  std::shared_ptr<BroadcastReceiver> receiver_;
  bool receive_ended_ = false;
};

}  // namespace

void apply_viewer_message(ServerState& state, const WsIncoming& message) {
  state.with_session([&](SessionState& session) {
    if (message.type == "slideCount") {
      if (message.count) {
        session.slide_count = *message.count;
      }
    } else if (message.type == "navigate") {
      if (message.slide) {
        session.current_slide = *message.slide;
        session.tx->send(navigate_text(*message.slide));
      }
    } else if (message.type == "viewport") {
      if (message.width && message.height) {
        session.audience_viewport = std::make_pair(*message.width, *message.height);
        // Emitting hands the event to the main thread and does not wait.
        if (session.app_handle) {
          session.app_handle->emit_event("audience-viewport",
                                         json::Json::array({*message.width, *message.height}));
        }
      }
    }
  });
}

boost::asio::awaitable<void> run_viewer_session(
    beast::tcp_stream stream, beast::http::request<beast::http::string_body> request,
    std::shared_ptr<ServerState> state) {
  auto session = std::make_shared<ViewerSession>(onto_strand(std::move(stream)), std::move(state));
  try {
    co_await asio::co_spawn(session->executor(), session->run(std::move(request)),
                            asio::use_awaitable);
  } catch (const std::exception&) {
    // A viewer's failure ends only that viewer's session.
  }
}

}  // namespace tessavaron::server
