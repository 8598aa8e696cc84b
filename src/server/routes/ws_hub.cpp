#include "server/routes/ws_hub.hpp"

#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <chrono>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "lib/task_failure.hpp"
#include "server/routes/ws_frame_reader.hpp"

namespace tessavaron::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Tcp = asio::ip::tcp;

constexpr auto USE_TUPLE = asio::as_tuple(asio::use_awaitable);

// How long a closing handshake may take, counted from the moment the close is queued, before the
// socket is dropped. It matters when the hub itself closes a viewer (it lagged, or broke the
// protocol) that has stopped answering, or that does not even take the close frame.
constexpr auto CLOSE_HANDSHAKE_TIMEOUT = std::chrono::seconds(10);
// At most this many frames go to the kernel in one write; a viewer that fell behind catches up
// in a few writes instead of one per text.
constexpr std::size_t MAX_FRAMES_PER_WRITE = 64;
constexpr std::size_t READ_CHUNK_BYTES = 16ULL * 1024;
constexpr std::uint8_t OP_CLOSE = 0x8;
constexpr std::uint8_t OP_PONG = 0xa;

// Beast's handshake runs its own timers on the stream's executor, and the session's own reads,
// waits and timers share one executor too: a strand of the viewers' executor, so that it stays
// correct however many threads run it. A stream already there is kept; any other is moved by
// handing the descriptor over.
beast::tcp_stream onto_strand(beast::tcp_stream stream, const asio::any_io_executor& viewers) {
  stream.expires_never();  // whatever limit the HTTP layer set for reading the request
  const auto& executor = stream.get_executor();
  if (const auto* strand = executor.target<asio::strand<asio::any_io_executor>>();
      strand != nullptr && strand->get_inner_executor() == viewers) {
    return stream;
  }
  auto strand = asio::make_strand(viewers);
  Tcp::socket socket = stream.release_socket();
  boost::system::error_code error;
  const auto protocol = socket.local_endpoint(error).protocol();
  if (error) {
    return beast::tcp_stream(std::move(socket));
  }
  const auto handle = socket.release(error);
  if (error) {
    return beast::tcp_stream(std::move(socket));
  }
  return beast::tcp_stream(Tcp::socket(strand, protocol, handle));
}

using OwnFrame = std::shared_ptr<const std::string>;

OwnFrame own_frame(std::uint8_t opcode, std::string_view payload) {
  auto frame = std::make_shared<std::string>(websocket_frame_header(opcode, payload.size()));
  frame->append(payload);
  return frame;
}

OwnFrame close_frame(std::uint16_t code, std::string_view reason) {
  std::string payload;
  if (code != 0) {
    payload.push_back(static_cast<char>(code >> 8));
    payload.push_back(static_cast<char>(code & 0xff));
    payload.append(reason.substr(0, 123));
  }
  return own_frame(OP_CLOSE, payload);
}

// Bytes waiting to be written to one viewer: a shared broadcast frame or a frame of its own.
struct Chunk {
  std::shared_ptr<const void> owner;
  std::string_view bytes;
  bool pong = false;
};

// How a viewer's connection ends when it just goes: it closed its end (end of stream), or it
// went while something was still unread or unwritten on its side (a reset, a broken pipe: a
// browser tab closed or its web process ended mid-stream). None of that is the server's fault,
// and a viewer leaving is a normal event, so none is reported; nor is the hub's own cancelling.
bool is_viewer_leaving(const boost::system::error_code& error) {
  return error == asio::error::eof || error == asio::error::operation_aborted ||
         error == asio::error::connection_reset || error == asio::error::broken_pipe ||
         error == asio::error::bad_descriptor;
}

// One viewer.
//
// Sending: broadcast frames are pre-built and shared; whichever thread has something to send
// (the producer that just put a text on the channel, in its waker; or the viewer's strand once
// the socket can take more) takes `send_mutex_`, gathers every pending frame in order and hands
// them to the kernel in one non-blocking write. A producer thus writes to idle viewers itself,
// with no hop to another thread; only a viewer whose socket is full waits, on its strand, until
// it can be written again, and meanwhile holds up no one. Every member of the sending side is
// guarded by `send_mutex_`; the descriptor is closed only after `send_ended_` is set under it.
//
// Receiving (the coroutine `run`), the write-readiness wait and the close timer run on the
// socket's strand.
class ViewerSession : public std::enable_shared_from_this<ViewerSession> {
 public:
  ViewerSession(Tcp::socket socket, std::shared_ptr<ServerState> state)
      : socket_(std::move(socket)),
        descriptor_(socket_.native_handle()),
        close_timer_(socket_.get_executor()),
        state_(std::move(state)) {}

  asio::awaitable<void> run() {
    // Copying the slide and subscribing under one hold keeps the first navigate and the
    // broadcasts in step: a navigate either happened before (and the copy shows it) or comes
    // after (and reaches the new receiver).
    auto [slide, receiver] = state_->with_session([](SessionState& session) {
      return std::make_pair(session.current_slide, session.tx->subscribe());
    });
    {
      std::lock_guard lock(send_mutex_);
      receiver_ = std::move(receiver);
      // The first text goes out before any broadcast: it is queued before the first flush.
      queue_locked(own_frame(WEBSOCKET_TEXT, navigate_text(slide)));
      receiver_->set_waker([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
          self->on_broadcast();
        }
      });
      flush_locked();
    }

    co_await receive_loop();

    bool wait_for_close = false;
    {
      std::lock_guard lock(send_mutex_);
      receive_ended_ = true;
      wait_for_close = close_queued_ && !close_written_ && !send_ended_;
    }
    // The answer to the viewer's close (or the hub's own close) is still being written: the
    // session ends once it is written (on_close_written) or when the close timer, started when
    // the close was queued, runs out, whichever comes first.
    if (!wait_for_close) {
      shut_down();
    }
  }

 private:
  asio::awaitable<void> receive_loop() {
    ViewerFrameReader reader;
    std::array<char, READ_CHUNK_BYTES> chunk{};
    for (;;) {
      auto [error, bytes] = co_await socket_.async_read_some(asio::buffer(chunk), USE_TUPLE);
      if (error) {
        if (!is_viewer_leaving(error) && !hub_closed_socket()) {
          log_server_error(error.message());
        }
        co_return;
      }
      reader.feed(std::string_view(chunk.data(), bytes));
      for (;;) {
        ViewerFrame frame = reader.next();
        switch (frame.kind) {
          case ViewerFrame::Kind::NeedMore:
            break;
          case ViewerFrame::Kind::Text:
            if (auto message = deserialize_ws_incoming(frame.payload); message.ok()) {
              apply_viewer_message(*state_, *message);
            }
            continue;
          case ViewerFrame::Kind::Binary:
          case ViewerFrame::Kind::Pong:
            continue;
          case ViewerFrame::Kind::Ping:
            queue_pong(own_frame(OP_PONG, frame.payload));
            continue;
          case ViewerFrame::Kind::Close:
          case ViewerFrame::Kind::Error:
            // Answered with the viewer's own code for a close and the fault's for an error, after
            // which the connection ends.
            queue_close(frame.code, "");
            co_return;
        }
        break;
      }
    }
  }

  void on_broadcast() {
    std::lock_guard lock(send_mutex_);
    if (awaiting_writable_) {
      // Nothing can be written, but a viewer that stopped reading is still held to the lag
      // policy: it is closed once it falls too far behind, not only when its socket drains.
      take_broadcasts_locked();
      return;
    }
    flush_locked();
  }

  // A viewer's pings are answered with the latest one's pong alone: a pong still waiting replaces
  // its payload, so a viewer that pings without ever reading cannot make the queue grow. (Only a
  // pong already half written stays as it is; the new one then waits behind it.)
  void queue_pong(OwnFrame frame) {
    std::lock_guard lock(send_mutex_);
    if (close_queued_ || send_ended_) {
      return;
    }
    for (std::size_t i = pending_.size(); i-- > 0;) {
      Chunk& chunk = pending_[i];
      if (!chunk.pong) {
        continue;
      }
      if (i == 0 && written_ > 0) {
        break;
      }
      chunk.bytes = std::string_view(*frame);
      chunk.owner = std::move(frame);
      flush_locked();
      return;
    }
    const std::string_view bytes(*frame);
    pending_.push_back(Chunk{std::move(frame), bytes, true});
    flush_locked();
  }

  void queue_close(std::uint16_t code, std::string_view reason) {
    std::lock_guard lock(send_mutex_);
    queue_close_locked(code, reason);
    flush_locked();
  }

  // Nothing follows a close frame.
  void queue_locked(OwnFrame frame) {
    if (close_queued_ || send_ended_) {
      return;
    }
    const std::string_view bytes(*frame);
    pending_.push_back(Chunk{std::move(frame), bytes});
  }

  void queue_close_locked(std::uint16_t code, std::string_view reason) {
    if (close_queued_ || send_ended_) {
      return;
    }
    queue_locked(close_frame(code, reason));
    close_queued_ = true;
    // Counted from now, not from when the frame is written: a viewer whose socket never drains
    // would otherwise never be let go, its queue kept for as long as it stays connected.
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->arm_close_timer(); });
  }

  // Lag policy: a viewer that fell more than the channel's capacity behind is closed rather
  // than fed the rest. The texts it lost may hold a navigate, a "reload" or half a stroke; after
  // skipping them it would show a wrong slide or broken drawings until the presenter happened to
  // navigate again. Closed, the viewer script reconnects within a second or two and starts
  // again from the navigate of the current slide, which also clears any half-drawn annotation.
  void take_broadcasts_locked() {
    if (close_queued_ || !receiver_) {
      return;
    }
    batch_.clear();
    // With the queue full nothing is taken, but falling behind is still noticed.
    const std::size_t room =
        pending_.size() >= MAX_FRAMES_PER_WRITE ? 0 : MAX_FRAMES_PER_WRITE - pending_.size();
    const auto taken = receiver_->receive_batch(batch_, room);
    if (std::holds_alternative<Lagged>(taken)) {
      queue_close_locked(CLOSE_TRY_AGAIN_LATER, "lagged");
      return;
    }
    for (auto& message : batch_) {
      const std::string_view bytes(message->frame);
      pending_.push_back(Chunk{std::move(message), bytes});
    }
    batch_.clear();
  }

  void flush_locked() {
    while (!send_ended_ && !awaiting_writable_) {
      take_broadcasts_locked();
      if (pending_.empty()) {
        return;
      }

      std::array<iovec, MAX_FRAMES_PER_WRITE> parts{};
      std::size_t count = 0;
      std::size_t offered = 0;
      for (const Chunk& chunk : pending_) {
        if (count == parts.size()) {
          break;
        }
        const std::string_view rest = count == 0 ? chunk.bytes.substr(written_) : chunk.bytes;
        parts[count].iov_base = const_cast<char*>(rest.data());
        parts[count].iov_len = rest.size();
        offered += rest.size();
        ++count;
      }
      msghdr message{};
      message.msg_iov = parts.data();
      message.msg_iovlen = count;
      const ssize_t sent = ::sendmsg(descriptor_, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) {
          continue;
        }
        const int failure = errno;
        if (failure == EAGAIN || failure == EWOULDBLOCK) {
          await_writable_locked();
        } else {
          const boost::system::error_code error(failure, asio::error::get_system_category());
          if (!is_viewer_leaving(error)) {
            log_server_error(error.message());
          }
          end_sending_locked();
        }
        return;
      }
      consume_locked(static_cast<std::size_t>(sent));
      if (static_cast<std::size_t>(sent) < offered) {
        await_writable_locked();
        return;
      }
    }
  }

  void consume_locked(std::size_t bytes) {
    while (bytes > 0 && !pending_.empty()) {
      const std::size_t rest = pending_.front().bytes.size() - written_;
      if (bytes < rest) {
        written_ += bytes;
        return;
      }
      bytes -= rest;
      written_ = 0;
      pending_.pop_front();
    }
    if (pending_.empty() && close_queued_ && !close_written_) {
      close_written_ = true;
      asio::post(socket_.get_executor(), [self = shared_from_this()] { self->on_close_written(); });
    }
  }

  // The socket is full: the strand waits until it can take more, and flushes from there.
  void await_writable_locked() {
    awaiting_writable_ = true;
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
      self->socket_.async_wait(Tcp::socket::wait_write,
                               [self](const boost::system::error_code& error) {
                                 std::lock_guard lock(self->send_mutex_);
                                 self->awaiting_writable_ = false;
                                 if (error) {
                                   if (!is_viewer_leaving(error) && !self->send_ended_) {
                                     log_server_error(error.message());
                                   }
                                   self->end_sending_locked();
                                 } else {
                                   self->flush_locked();
                                 }
                               });
    });
  }

  // The send side can no longer write (or the session is over): nothing more goes out. The
  // receive loop goes on until the socket's reading ends.
  void end_sending_locked() {
    send_ended_ = true;
    pending_.clear();
    if (close_queued_ && !close_written_) {
      close_written_ = true;
      asio::post(socket_.get_executor(), [self = shared_from_this()] { self->on_close_written(); });
    }
  }

  // On the strand. When the hub closed first, the viewer has what is left of the close timer's
  // time to answer before the socket is dropped; when the viewer closed first, the session ends
  // now.
  void on_close_written() {
    bool receiving = false;
    {
      std::lock_guard lock(send_mutex_);
      receiving = !receive_ended_;
    }
    if (!receiving) {
      shut_down();
    }
  }

  // On the strand, once per session: the close queued, the viewer has until the timer runs out.
  void arm_close_timer() {
    if (close_timer_armed_ || shut_down_) {
      return;
    }
    close_timer_armed_ = true;
    close_timer_.expires_after(CLOSE_HANDSHAKE_TIMEOUT);
    close_timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
      if (error) {
        return;
      }
      bool taken = false;
      {
        std::lock_guard lock(self->send_mutex_);
        taken = self->close_written_;
      }
      self->shut_down(taken ? Ending::Orderly : Ending::Abort);
    });
  }

  enum class Ending { Orderly, Abort };

  // On the strand: ends both directions and lets go of the subscription and the queue. An abort
  // also drops what the kernel still holds for the viewer (the connection is reset): a viewer
  // that took not even its close frame would otherwise keep the connection, and those bytes,
  // for as long as it pleases.
  void shut_down(Ending ending = Ending::Orderly) {
    if (shut_down_) {
      return;
    }
    shut_down_ = true;
    std::shared_ptr<BroadcastReceiver> receiver;
    {
      std::lock_guard lock(send_mutex_);
      end_sending_locked();
      receiver = std::move(receiver_);
      pending_.shrink_to_fit();
    }
    close_timer_.cancel();
    boost::system::error_code ignored;
    if (ending == Ending::Abort) {
      socket_.set_option(asio::socket_base::linger(true, 0), ignored);
    } else {
      socket_.shutdown(Tcp::socket::shutdown_both, ignored);
    }
    socket_.close(ignored);
  }

  // On the strand: the session closed the socket itself, so the read that fails now is no fault.
  bool hub_closed_socket() const { return shut_down_; }

  Tcp::socket socket_;
  const int descriptor_;
  asio::steady_timer close_timer_;
  std::shared_ptr<ServerState> state_;

  std::mutex send_mutex_;
  std::shared_ptr<BroadcastReceiver> receiver_;
  std::deque<Chunk> pending_;
  std::vector<SharedMessage> batch_;
  std::size_t written_ = 0;  // bytes of pending_.front() already written
  bool awaiting_writable_ = false;
  bool send_ended_ = false;
  bool close_queued_ = false;
  bool close_written_ = false;
  bool receive_ended_ = false;
  // Strand only.
  bool close_timer_armed_ = false;
  bool shut_down_ = false;
};

asio::awaitable<void> accept_and_run(beast::tcp_stream stream,
                                     beast::http::request<beast::http::string_body> request,
                                     std::shared_ptr<ServerState> state) {
  Tcp::socket socket(stream.get_executor());
  {
    // The handshake is the WebSocket library's; the frames after it are the hub's own.
    websocket::stream<beast::tcp_stream> handshake(std::move(stream));
    handshake.set_option(websocket::stream_base::timeout{CLOSE_HANDSHAKE_TIMEOUT,
                                                         websocket::stream_base::none(), false});
    auto [accept_error] = co_await handshake.async_accept(request, USE_TUPLE);
    if (accept_error) {
      co_return;
    }
    socket = handshake.next_layer().release_socket();
  }
  auto session = std::make_shared<ViewerSession>(std::move(socket), std::move(state));
  co_await session->run();
}

}  // namespace

void apply_viewer_message(ServerState& state, const WsIncoming& message) {
  // The navigate's place among the broadcasts is fixed under the lock; the viewers are woken
  // (and written to) once it is released.
  PendingWakeups wakeups = state.with_session([&](SessionState& session) {
    PendingWakeups sent;
    // "slideCount" is read and dropped: the bounds are the parser's count, set by the start.
    if (message.type == "navigate") {
      if (message.slide && *message.slide < session.slide_count) {
        session.current_slide = *message.slide;
        sent = session.tx->publish(navigate_text(*message.slide));
        // Emitting hands the event to the main thread and does not wait.
        if (session.app_handle) {
          session.app_handle->emit_event(CONSOLE_SLIDE_EVENT,
                                         json::Json{{"slide", *message.slide}});
        }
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
    return sent;
  });
  wakeups.wake();
}

boost::asio::awaitable<void> run_viewer_session(
    beast::tcp_stream stream, beast::http::request<beast::http::string_body> request,
    std::shared_ptr<ServerState> state, asio::any_io_executor viewers) {
  beast::tcp_stream on_strand = onto_strand(std::move(stream), viewers);
  auto executor = on_strand.get_executor();
  // Handed over, not awaited: nothing of the viewers' executor stays in this frame, which
  // belongs to the HTTP connection's executor, so that neither outlives the other's objects when
  // the runtime goes.
  asio::co_spawn(executor,
                 accept_and_run(std::move(on_strand), std::move(request), std::move(state)),
                 [](const std::exception_ptr& failure) {
                   // A viewer's failure ends only that viewer's session.
                   log_task_failure("WebSocket viewer session", failure);
                 });
  co_return;
}

}  // namespace tessavaron::server
