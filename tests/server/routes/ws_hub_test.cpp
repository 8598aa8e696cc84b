// The WebSocket hub over real loopback sockets: a minimal acceptor hands every upgrade straight
// to run_viewer_session, so these tests see the hub alone, without the HTTP layer's checks.

#include "server/routes/ws_hub.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/runtime.hpp"
#include "server/routes/ws_messages.hpp"
#include "support/accept_loop.hpp"
#include "support/broadcasts.hpp"
#include "support/fake_app_handle.hpp"
#include "support/ws_client.hpp"

namespace tessavaron::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using Tcp = asio::ip::tcp;
using tessavaron::testing::FakeAppHandle;
using tessavaron::testing::WsClient;
using tessavaron::testing::WsConnectOptions;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

// Accepts on a free loopback port and hands every request to the hub. `on_strand` picks whether
// accepted sockets get a strand of their own (as the real server does) or the io_context's plain
// executor (which the hub must move onto a strand itself).
class HubServer {
 public:
  explicit HubServer(std::shared_ptr<ServerState> state, bool on_strand = true)
      : runtime_(Runtime::create(4, 1)),
        listener_(
            runtime_->io(),
            [state = std::move(state),
             viewers = runtime_->viewers().get_executor()](Tcp::socket socket) {
              const asio::any_io_executor executor = socket.get_executor();
              asio::co_spawn(executor, serve(beast::tcp_stream(std::move(socket)), state, viewers),
                             asio::detached);
            },
            on_strand
                ? tessavaron::testing::AcceptLoop::SocketExecutor{}
                : [io = &runtime_->io()] { return asio::any_io_executor(io->get_executor()); }) {}
  // The listener's loop has ended, and the listener (whose strand belongs to the runtime's
  // io_context) is gone, before the runtime goes: members go in reverse order.
  ~HubServer() { listener_.stop(); }
  HubServer(const HubServer&) = delete;
  HubServer& operator=(const HubServer&) = delete;
  std::uint16_t port() const { return listener_.port(); }

 private:
  static asio::awaitable<void> serve(beast::tcp_stream stream, std::shared_ptr<ServerState> state,
                                     asio::any_io_executor viewers) {
    beast::flat_buffer buffer;
    beast::http::request<beast::http::string_body> request;
    auto [error, bytes] = co_await beast::http::async_read(stream, buffer, request,
                                                           asio::as_tuple(asio::use_awaitable));
    if (error) {
      co_return;
    }
    co_await run_viewer_session(std::move(stream), std::move(request), std::move(state),
                                std::move(viewers));
  }

  std::shared_ptr<Runtime> runtime_;
  tessavaron::testing::AcceptLoop listener_;
};

std::unique_ptr<WsClient> connect(std::uint16_t port, WsConnectOptions options = {}) {
  auto client = WsClient::connect(port, std::move(options));
  EXPECT_TRUE(client.ok()) << (client.ok() ? "" : client.error());
  return client.ok() ? std::move(*client) : nullptr;
}

// Polls a condition on the session for a bounded time.
template <class Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds timeout = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (predicate()) {
      return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  return predicate();
}

std::size_t receivers(ServerState& state) { return state.channel()->receiver_count(); }

// ---- effects of viewer reports ----

class ViewerEffects : public ::testing::Test {
 protected:
  ViewerEffects() : state_(ServerState::create()), app_(std::make_shared<FakeAppHandle>()) {
    listener_ = state_->channel()->subscribe();
    state_->with_session([&](SessionState& session) {
      session.app_handle = app_;
      session.current_slide = 2;
      session.slide_count = 10;
    });
  }
  void apply(const char* text) {
    auto message = deserialize_ws_incoming(text);
    ASSERT_TRUE(message.ok()) << text << ": " << message.error();
    apply_viewer_message(*state_, *message);
  }
  std::vector<std::string> broadcasts() { return testing::waiting_texts(*listener_); }
  SessionState snapshot() {
    return state_->with_session([](const SessionState& session) { return session; });
  }

  std::shared_ptr<ServerState> state_;
  std::shared_ptr<FakeAppHandle> app_;
  std::shared_ptr<BroadcastReceiver> listener_;
};

// The deck's scripts run in the viewer: its count is no bound of the presenter's.
TEST_F(ViewerEffects, SlideCountReportsLeaveTheParsersCount) {
  for (const char* text : {R"({"type":"slideCount"})", R"({"type":"slideCount","count":12})",
                           R"({"type":"slideCount","count":0})"}) {
    apply(text);
    EXPECT_EQ(snapshot().slide_count, 10u) << text;
  }
  EXPECT_THAT(broadcasts(), ElementsAre());
  EXPECT_TRUE(app_->events().empty());
}

TEST_F(ViewerEffects, NavigateInsideTheDeckStoresBroadcastsAndMovesTheConsoleOutsideItIsIgnored) {
  for (const char* text : {R"({"type":"navigate"})", R"({"type":"navigate","slide":10})",
                           R"({"type":"navigate","slide":99,"count":3})"}) {
    apply(text);
    EXPECT_EQ(snapshot().current_slide, 2u) << text;
  }
  apply(R"({"type":"navigate","slide":9,"count":3})");
  EXPECT_EQ(snapshot().current_slide, 9u);
  EXPECT_EQ(snapshot().slide_count, 10u);
  EXPECT_THAT(broadcasts(), ElementsAre(R"({"type":"navigate","slide":9})"));
  const auto events = app_->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "presentation://slide");
  EXPECT_EQ(json::write_compact(events[0].payload), R"({"slide":9})");
}

TEST_F(ViewerEffects, ViewportStoresThePairAndEmitsTheEvent) {
  apply(R"({"type":"viewport","width":3840})");
  EXPECT_FALSE(snapshot().audience_viewport);
  apply(R"({"type":"viewport","width":3840,"height":2160})");
  EXPECT_EQ(snapshot().audience_viewport, std::make_pair(3840u, 2160u));
  const auto events = app_->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "audience-viewport");
  EXPECT_EQ(json::write_compact(events[0].payload), "[3840,2160]");
  EXPECT_THAT(broadcasts(), ElementsAre());

  // Without an application handle the size is stored all the same.
  state_->with_session([](SessionState& session) { session.app_handle.reset(); });
  apply(R"({"type":"viewport","width":800,"height":600})");
  EXPECT_EQ(snapshot().audience_viewport, std::make_pair(800u, 600u));
  EXPECT_EQ(app_->events().size(), 1u);
}

TEST_F(ViewerEffects, OtherTypesChangeNothing) {
  for (const char* text : {R"({"type":"Navigate","slide":5})", R"({"type":"reload"})",
                           R"({"type":"slidecount","count":1})", R"({"type":""})"}) {
    apply(text);
  }
  const auto session = snapshot();
  EXPECT_EQ(session.current_slide, 2u);
  EXPECT_EQ(session.slide_count, 10u);
  EXPECT_FALSE(session.audience_viewport);
  EXPECT_THAT(broadcasts(), ElementsAre());
  EXPECT_TRUE(app_->events().empty());
}

// ---- viewer sessions over sockets ----

class HubSockets : public ::testing::TestWithParam<bool> {
 protected:
  HubSockets()
      : state_(ServerState::create()),
        app_(std::make_shared<FakeAppHandle>()),
        server_(state_, /*on_strand=*/GetParam()) {
    // A deck of 100 slides: a viewer's navigate moves the session only inside the deck.
    state_->with_session([&](SessionState& session) {
      session.app_handle = app_;
      session.slide_count = 100;
    });
  }
  void send(const std::string& text) { state_->channel()->send(text); }

  std::shared_ptr<ServerState> state_;
  std::shared_ptr<FakeAppHandle> app_;
  HubServer server_;
};

INSTANTIATE_TEST_SUITE_P(Executors, HubSockets, ::testing::Values(true, false),
                         [](const auto& info) {
                           return info.param ? "OwnStrand" : "PlainExecutor";
                         });

TEST_P(HubSockets, ANewViewerGetsTheCurrentSlideFirstAndAloneThenEveryBroadcastInOrder) {
  state_->with_session([](SessionState& session) { session.current_slide = 3; });
  auto first = connect(server_.port());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->receive(), R"({"type":"navigate","slide":3})");

  // Producers hammer the channel while the second viewer connects: whatever it gets starts with
  // its own navigate, followed by an unbroken run of the broadcasts.
  std::jthread producer([&](const std::stop_token& stop) {
    for (int i = 0; !stop.stop_requested(); ++i) {
      send(R"({"type":"draw","n":)" + std::to_string(i) + "}");
      // Slow enough that even a loaded machine keeps the viewers within the channel's slots.
      std::this_thread::sleep_for(500us);
    }
  });
  auto second = connect(server_.port());
  ASSERT_TRUE(second);
  std::vector<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto text = second->receive();
    ASSERT_TRUE(text);
    seen.push_back(*text);
  }
  producer.request_stop();
  producer.join();

  EXPECT_EQ(seen[0], R"({"type":"navigate","slide":3})");
  const auto number = [](const std::string& text) {
    return std::stoi(text.substr(text.find(':', 10) + 1));
  };
  for (std::size_t i = 2; i < seen.size(); ++i) {
    ASSERT_EQ(number(seen[i]), number(seen[i - 1]) + 1) << seen[i - 1] << " then " << seen[i];
  }
  // The first viewer never saw the second one's navigate.
  for (const auto& text : first->receive_all(100ms)) {
    EXPECT_NE(text.find("draw"), std::string::npos) << text;
  }
}

TEST_P(HubSockets, WithNoDeckTheFirstTextIsSlideZero) {
  auto viewer = connect(server_.port());
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->receive(), R"({"type":"navigate","slide":0})");
  EXPECT_EQ(viewer->receive(150ms), std::nullopt);
}

TEST_P(HubSockets, EveryViewerReceivesEveryTextUnchanged) {
  constexpr int VIEWERS = 40;
  constexpr int MESSAGES = 200;
  std::vector<std::unique_ptr<WsClient>> viewers;
  for (int i = 0; i < VIEWERS; ++i) {
    viewers.push_back(connect(server_.port()));
    ASSERT_TRUE(viewers.back());
    ASSERT_EQ(viewers.back()->receive(), R"({"type":"navigate","slide":0})");
  }
  ASSERT_EQ(receivers(*state_), static_cast<std::size_t>(VIEWERS));
  // Texts go out byte for byte, blanks and non-ASCII included.
  std::vector<std::string> texts;
  for (int i = 0; i < MESSAGES; ++i) {
    texts.push_back(R"({"type": "zoom",  "n": )" + std::to_string(i) + R"(, "note":"é—✓"})");
    send(texts.back());
  }
  for (auto& viewer : viewers) {
    for (const auto& text : texts) {
      ASSERT_EQ(viewer->receive(), text);
    }
  }
}

TEST_P(HubSockets, AViewersNavigateReachesEveryViewerTheSenderIncluded) {
  auto a = connect(server_.port());
  auto b = connect(server_.port());
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->receive() && b->receive());
  ASSERT_TRUE(a->send_text(R"({"type":"navigate","slide":99})").ok());
  EXPECT_EQ(a->receive(), R"({"type":"navigate","slide":99})");
  EXPECT_EQ(b->receive(), R"({"type":"navigate","slide":99})");
  EXPECT_EQ(state_->with_session([](const SessionState& s) { return s.current_slide; }), 99u);
  // A viewer that connects now starts where the other one moved the session.
  auto c = connect(server_.port());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->receive(), R"({"type":"navigate","slide":99})");
}

TEST_P(HubSockets, TheLastReportedViewportWinsAndNoReportedSlideCountCounts) {
  auto a = connect(server_.port());
  auto b = connect(server_.port());
  ASSERT_TRUE(a && b);
  const auto count = [&] {
    return state_->with_session([](const SessionState& s) { return s.slide_count; });
  };
  // Each report is applied before the viewport its viewer sends after it.
  ASSERT_TRUE(a->send_text(R"({"type":"slideCount","count":5})").ok());
  ASSERT_TRUE(b->send_text(R"({"type":"slideCount","count":12})").ok());

  ASSERT_TRUE(a->send_text(R"({"type":"viewport","width":3840,"height":2160})").ok());
  ASSERT_TRUE(app_->wait_for_events("audience-viewport", 1, 5s));
  // Too wide for 32 bits: ignored, and the connection stays usable.
  ASSERT_TRUE(b->send_text(R"({"type":"viewport","width":4294967296,"height":2160})").ok());
  ASSERT_TRUE(b->send_text(R"({"type":"viewport","width":1280,"height":720})").ok());
  ASSERT_TRUE(app_->wait_for_events("audience-viewport", 2, 5s));
  const auto events = app_->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(json::write_compact(events[0].payload), "[3840,2160]");
  EXPECT_EQ(json::write_compact(events[1].payload), "[1280,720]");
  EXPECT_EQ(state_->with_session([](const SessionState& s) { return s.audience_viewport; }),
            std::make_pair(1280u, 720u));
  EXPECT_EQ(count(), 100u);
}

TEST_P(HubSockets, UnreadableTextsBinaryFramesAndPingsAreDroppedAndTheSocketStaysOpen) {
  auto viewer = connect(server_.port());
  ASSERT_TRUE(viewer);
  ASSERT_TRUE(viewer->receive());
  for (const char* text : {"not json", R"({"slide":4})", R"(["navigate",4,null,null])",
                           R"({"type":"navigate","slide":4,"slide":5})", ""}) {
    ASSERT_TRUE(viewer->send_text(text).ok()) << text;
  }
  ASSERT_TRUE(viewer->send_binary(R"({"type":"navigate","slide":6})").ok());
  ASSERT_TRUE(viewer->ping().ok());
  ASSERT_TRUE(viewer->send_text(R"({"type":"navigate","slide":7,"extra":true})").ok());
  // Only the last one had an effect.
  EXPECT_EQ(viewer->receive(), R"({"type":"navigate","slide":7})");
  EXPECT_EQ(viewer->receive(150ms), std::nullopt);
  EXPECT_FALSE(viewer->closed());
}

TEST_P(HubSockets, AViewerThatGoesReleasesItsSubscription) {
  auto polite = connect(server_.port());
  auto abrupt = connect(server_.port());
  ASSERT_TRUE(polite && abrupt);
  ASSERT_TRUE(polite->receive() && abrupt->receive());
  ASSERT_EQ(receivers(*state_), 2u);
  polite->close();
  EXPECT_TRUE(eventually([&] { return receivers(*state_) == 1; }));
  abrupt.reset();  // the socket just closes, no close frame
  EXPECT_TRUE(eventually([&] { return receivers(*state_) == 0; }));
  // Nobody left: sending is no error and changes nothing.
  EXPECT_EQ(state_->channel()->send(std::string("x")), 0u);
}

// ---- the wire, byte for byte ----

// A viewer speaking raw bytes over a blocking socket whose reads give up after two seconds.
class RawViewer {
 public:
  // `receive_buffer_bytes`, when given, is set before connecting, so that a viewer that stops
  // reading stalls the server's writes after a few kilobytes.
  explicit RawViewer(std::uint16_t port, std::optional<int> receive_buffer_bytes = std::nullopt)
      : socket_(io_) {
    socket_.open(Tcp::v4());
    if (receive_buffer_bytes) {
      socket_.set_option(asio::socket_base::receive_buffer_size(*receive_buffer_bytes));
    }
    socket_.connect({asio::ip::address_v4::loopback(), port});
    const timeval limit{2, 0};
    ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const std::string request =
        "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
        "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    asio::write(socket_, asio::buffer(request));
    while (received_.find("\r\n\r\n") == std::string::npos && read_some()) {
    }
    const auto end = received_.find("\r\n\r\n");
    response_ = received_.substr(0, end);
    received_.erase(0, end == std::string::npos ? received_.size() : end + 4);
  }
  const std::string& response() const { return response_; }
  void send(const std::string& bytes) { asio::write(socket_, asio::buffer(bytes)); }
  // Exactly `count` bytes, or what arrived before the connection ended or went quiet.
  std::string take(std::size_t count) {
    while (received_.size() < count && read_some()) {
    }
    std::string bytes = received_.substr(0, count);
    received_.erase(0, bytes.size());
    return bytes;
  }
  // True when the server ended the connection (and sent nothing more).
  bool ended() { return !read_some() && received_.empty(); }
  // True once the connection is gone without this side reading anything: the server reset it, so
  // the socket reports a hang-up or an error. Bounded by `timeout`.
  // Goes without a close frame and without waiting for what is unsent: the connection is reset.
  void reset() {
    socket_.set_option(asio::socket_base::linger(true, 0));
    socket_.close();
  }
  bool reset_within(std::chrono::milliseconds timeout) {
    pollfd watched{socket_.native_handle(), 0, 0};
    return ::poll(&watched, 1, static_cast<int>(timeout.count())) == 1 &&
           (watched.revents & (POLLHUP | POLLERR)) != 0;
  }
  // The next whole frame the server sent (opcode and payload; payloads below 64 KiB), or
  // nullopt when the connection ended or went quiet.
  std::optional<std::pair<std::uint8_t, std::string>> next_frame() {
    const std::string head = take(2);
    if (head.size() < 2) {
      return std::nullopt;
    }
    std::size_t length = static_cast<std::uint8_t>(head[1]) & 0x7f;
    if (length == 126) {
      const std::string extended = take(2);
      if (extended.size() < 2) {
        return std::nullopt;
      }
      length = (static_cast<std::size_t>(static_cast<std::uint8_t>(extended[0])) << 8) |
               static_cast<std::uint8_t>(extended[1]);
    }
    std::string payload = take(length);
    if (payload.size() < length) {
      return std::nullopt;
    }
    return std::make_pair(static_cast<std::uint8_t>(head[0] & 0x0f), std::move(payload));
  }

 private:
  bool read_some() {
    char chunk[4096];
    boost::system::error_code error;
    const std::size_t n = socket_.read_some(asio::buffer(chunk), error);
    received_.append(chunk, n);
    return !error && n > 0;
  }
  asio::io_context io_;
  Tcp::socket socket_;
  std::string received_;
  std::string response_;
};

std::string masked(std::uint8_t first_byte, const std::string& payload) {
  const char key[4] = {0x11, 0x22, 0x33, 0x44};
  std::string frame{static_cast<char>(first_byte), static_cast<char>(0x80 | payload.size())};
  frame.append(key, 4);
  for (std::size_t i = 0; i < payload.size(); ++i) {
    frame.push_back(static_cast<char>(payload[i] ^ key[i & 3]));
  }
  return frame;
}

TEST_P(HubSockets, EveryViewerGetsTheSameUnmaskedFrameBytes) {
  RawViewer a(server_.port());
  RawViewer b(server_.port());
  ASSERT_NE(a.response().find("101"), std::string::npos) << a.response();
  const std::string first = std::string("\x81\x1d") + R"({"type":"navigate","slide":0})";
  EXPECT_EQ(a.take(first.size()), first);
  EXPECT_EQ(b.take(first.size()), first);
  const std::string big(300, 'z');
  send(big);
  send("hi");
  const std::string expected = std::string("\x81\x7e\x01\x2c", 4) + big + "\x81\x02hi";
  EXPECT_EQ(a.take(expected.size()), expected);
  EXPECT_EQ(b.take(expected.size()), expected);
}

TEST_P(HubSockets, PingsAreAnsweredAndACloseIsEchoedBeforeTheConnectionEnds) {
  RawViewer viewer(server_.port());
  ASSERT_EQ(viewer.take(31).size(), 31u);  // the first navigate
  viewer.send(masked(0x89, "are you there"));
  EXPECT_EQ(viewer.take(15),
            "\x8a\x0d"
            "are you there");
  viewer.send(masked(0x88,
                     "\x0f\xa0"
                     "done"));  // code 4000
  EXPECT_EQ(viewer.take(4), "\x88\x02\x0f\xa0");
  EXPECT_TRUE(viewer.ended());
  EXPECT_TRUE(eventually([&] { return receivers(*state_) == 0; }));
}

TEST_P(HubSockets, AViewerBreakingTheProtocolIsClosedWithItsCode) {
  RawViewer unmasked(server_.port());
  ASSERT_EQ(unmasked.take(31).size(), 31u);
  unmasked.send(std::string("\x81\x02hi"));
  EXPECT_EQ(unmasked.take(4), "\x88\x02\x03\xea");  // 1002
  unmasked.send(masked(0x88, "\x03\xea"));
  EXPECT_TRUE(unmasked.ended());

  RawViewer bad_text(server_.port());
  ASSERT_EQ(bad_text.take(31).size(), 31u);
  bad_text.send(masked(0x81, "\xc3\x28"));
  EXPECT_EQ(bad_text.take(4), "\x88\x02\x03\xef");  // 1007
}

// A viewer that stops reading holds up no one: the producer keeps sending without waiting, the
// other viewer gets every text, and the stalled one, once it reads again, finds itself closed
// because it fell more than the channel's capacity behind.
TEST_P(HubSockets, AStalledViewerHoldsUpNobodyAndIsClosedWhenItFellTooFarBehind) {
  WsConnectOptions small_buffer;
  small_buffer.receive_buffer_bytes = 4096;
  auto stalled = connect(server_.port(), small_buffer);
  auto reader = connect(server_.port());
  ASSERT_TRUE(stalled && reader);
  ASSERT_TRUE(stalled->receive());
  ASSERT_TRUE(reader->receive());

  // 2,000 texts of 8 KiB: far more than the kernel buffers of the stalled socket hold, and far
  // more than the channel's 256 slots. The producer stays within 128 texts of the reader (which
  // reads on this thread) so that only the stalled viewer falls behind; it never waits for the
  // stalled one.
  constexpr int MESSAGES = 2000;
  const std::string padding(8192, 'p');
  std::atomic<int> received{0};
  std::jthread producer([&](const std::stop_token& stop) {
    for (int i = 0; i < MESSAGES && !stop.stop_requested(); ++i) {
      while (i - received.load() > 128 && !stop.stop_requested()) {
        std::this_thread::sleep_for(50us);
      }
      send(R"({"type":"draw","n":)" + std::to_string(i) + R"(,"p":")" + padding + "\"}");
    }
  });
  for (int i = 0; i < MESSAGES; ++i) {
    auto text = reader->receive();
    ASSERT_TRUE(text) << "reader stopped after " << received;
    ASSERT_EQ(text->substr(0, text->find(',', 16)), R"({"type":"draw","n":)" + std::to_string(i));
    ++received;
  }
  producer.join();
  EXPECT_EQ(received, MESSAGES);
  EXPECT_FALSE(reader->closed());

  // The stalled viewer now reads: what its socket still held, then the close.
  EXPECT_TRUE(stalled->wait_closed(10s));
  EXPECT_EQ(stalled->close_code(),
            static_cast<std::uint16_t>(beast::websocket::close_code::try_again_later));
  EXPECT_TRUE(eventually([&] { return receivers(*state_) == 1; }));
}

// A viewer that pings without ever reading gets the latest ping's pong, not one per ping: the
// pongs it has not taken do not pile up in the server (which took hundreds of megabytes within
// seconds when each was kept).
TEST_P(HubSockets, PingsThatAreNeverReadKeepOnlyTheLatestPongWaiting) {
  RawViewer viewer(server_.port(), 4096);
  // 400,000 pings of 125 bytes: about 51 MB of pongs, several times what the kernel buffers of
  // the connection hold while this side does not read (on loopback the server's send buffer
  // grows to a few megabytes: over 50,000 pongs were seen waiting there).
  constexpr int PINGS = 400'000;
  std::string burst;
  for (int i = 0; i < PINGS; ++i) {
    std::string payload = "ping " + std::to_string(i);
    payload.resize(125, '.');
    burst += masked(0x89, payload);
    if (burst.size() > (1U << 20)) {
      viewer.send(burst);
      burst.clear();
    }
  }
  burst += masked(0x89, "last");
  viewer.send(burst);

  int pongs = 0;
  std::string latest;
  while (latest != "last") {
    auto frame = viewer.next_frame();
    ASSERT_TRUE(frame) << "the connection went quiet after " << pongs << " pongs";
    if (frame->first == 0xa) {
      ++pongs;
      latest = frame->second;
    }
  }
  // What the kernel buffers held, then the one latest pong; never one for each ping.
  EXPECT_LT(pongs, PINGS / 2);
}

// A viewer that stops reading falls behind, is told to go (the lag policy), and cannot even take
// the close frame: it is disconnected when the close handshake's time runs out, counted from when
// the close was queued, and its subscription and queue are let go.
TEST_P(HubSockets, ALaggedViewerThatNeverTakesItsCloseIsDisconnected) {
  RawViewer stalled(server_.port(), 4096);
  auto reader = connect(server_.port());
  ASSERT_TRUE(reader && reader->receive());
  ASSERT_TRUE(eventually([&] { return receivers(*state_) == 2; }));

  // 1,000 texts of 8 KiB: far past the stalled socket's buffers and the channel's 256 slots.
  const std::string padding(8192, 'p');
  for (int i = 0; i < 1000; ++i) {
    send(R"({"type":"draw","n":)" + std::to_string(i) + R"(,"p":")" + padding + "\"}");
    if (i % 100 == 99) {
      // The reader keeps up, so that only the stalled viewer lags.
      for (int j = 0; j < 100; ++j) {
        ASSERT_TRUE(reader->receive());
      }
    }
  }
  // The close handshake's ten seconds, and some slack for a loaded machine.
  EXPECT_TRUE(stalled.reset_within(20s));
  EXPECT_TRUE(eventually([&] { return receivers(*state_) == 1; }, 5s));
  EXPECT_FALSE(reader->closed());
}

// Viewers leave in every ordinary way (a close frame, the end of the stream, a reset while texts
// were still on their way): none of it is a fault of the server, so none is logged.
TEST_P(HubSockets, AViewerLeavingIsNoServerError) {
  ::testing::internal::CaptureStderr();
  {
    auto polite = connect(server_.port());
    ASSERT_TRUE(polite && polite->receive());
    polite->close();
  }
  {
    auto abrupt = connect(server_.port());
    ASSERT_TRUE(abrupt && abrupt->receive());
  }
  {
    RawViewer resetting(server_.port(), 4096);
    ASSERT_TRUE(eventually([&] { return receivers(*state_) >= 1; }));
    for (int i = 0; i < 50; ++i) {
      send(std::string(8192, 'r'));
    }
    resetting.reset();
  }
  EXPECT_TRUE(eventually([&] { return receivers(*state_) == 0; }));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace tessavaron::server
