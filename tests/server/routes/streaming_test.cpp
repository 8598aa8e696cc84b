// Long answers to slow clients: the connection's time limit is on progress, not on the whole
// answer. The server here uses a two-second limit so that an answer can outlast it many times over
// (one second was too short for a loaded machine, where the reading side could miss it).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "lib/runtime.hpp"
#include "server/routes/http_connection.hpp"
#include "server/routes/server.hpp"
#include "server/state.hpp"
#include "support/accept_loop.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::server {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Tcp = asio::ip::tcp;

constexpr auto SHORT_IDLE = std::chrono::seconds(2);
constexpr std::size_t FILE_SIZE = 12ULL * 1024 * 1024;

// The real router over a deck folder holding one large file, served with the short limit.
class SlowClients : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bytes(FILE_SIZE, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<char>('a' + (i * 7) % 26);
    }
    testing::write_file(root_.path() / "deck.html", "<body></body>");
    testing::write_file(root_.path() / "media" / "talk.webm", bytes);
    expected_ = std::move(bytes);
    state_->with_session([&](SessionState& session) {
      session.file_path = (root_.path() / "deck.html").string();
      session.html = std::make_shared<const std::string>("<body></body>");
    });
    listener_.emplace(runtime_->io(),
                      [router = build_router(state_, runtime_)](Tcp::socket socket) {
                        const asio::any_io_executor executor = socket.get_executor();
                        boost::system::error_code ignored;
                        const std::uint16_t port = socket.local_endpoint(ignored).port();
                        asio::co_spawn(executor,
                                       serve_connection(boost::beast::tcp_stream(std::move(socket)),
                                                        router, port, SHORT_IDLE),
                                       asio::detached);
                      });
    port_ = listener_->port();
  }
  // The listener's loop has ended before the runtime goes.
  void TearDown() override { listener_.reset(); }

  // A connection whose receive buffer is small, so that the server's write waits on the
  // client's reading rather than on the kernel's buffers.
  int connect_small_window() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int buffer = 32 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      throw std::runtime_error("connect failed");
    }
    const std::string request =
        "GET /media/talk.webm HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
      ::close(fd);
      throw std::runtime_error("send failed");
    }
    return fd;
  }

  // Reads until the server closes, the whole answer has come, or `limit` passes; sleeps `pause`
  // after each read of at most `piece` bytes.
  static std::string read_paced(int fd, std::size_t piece, std::chrono::milliseconds pause,
                                std::chrono::seconds limit) {
    std::string received;
    std::string chunk(piece, '\0');
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 200) <= 0) {
        continue;
      }
      const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
      if (got <= 0) {
        break;
      }
      received.append(chunk.data(), static_cast<std::size_t>(got));
      const std::size_t header_end = received.find("\r\n\r\n");
      if (header_end != std::string::npos && received.size() - header_end - 4 >= FILE_SIZE) {
        break;
      }
      std::this_thread::sleep_for(pause);
    }
    return received;
  }

  testing::TempDir root_;
  std::shared_ptr<Runtime> runtime_ = Runtime::create(2, 2);
  std::shared_ptr<ServerState> state_ = ServerState::create();
  std::optional<testing::AcceptLoop> listener_;
  std::uint16_t port_ = 0;
  std::string expected_;
};

TEST_F(SlowClients, ASteadyReaderGetsAllOfAnAnswerThatOutlastsTheTimeLimit) {
  const int fd = connect_small_window();
  const auto start = Clock::now();
  // Pieces of at most the small window's size every 20 ms: the answer takes some eight seconds,
  // four times the limit.
  const std::string received = read_paced(fd, std::size_t{64} * 1024, std::chrono::milliseconds(20),
                                          std::chrono::seconds(60));
  const auto took = Clock::now() - start;
  ::close(fd);
  const std::size_t header_end = received.find("\r\n\r\n");
  ASSERT_NE(header_end, std::string::npos);
  EXPECT_EQ(received.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << received.substr(0, header_end);
  const std::string body = received.substr(header_end + 4);
  EXPECT_EQ(body.size(), FILE_SIZE);
  EXPECT_TRUE(body == expected_);
  // The test only shows something when the answer outlasted the limit.
  EXPECT_GT(took, 2 * SHORT_IDLE);
}

TEST_F(SlowClients, AReaderThatStopsIsDroppedAfterTheTimeLimit) {
  const int fd = connect_small_window();
  std::this_thread::sleep_for(3 * SHORT_IDLE);
  const std::string received = read_paced(fd, std::size_t{256} * 1024, std::chrono::milliseconds(0),
                                          std::chrono::seconds(30));
  ::close(fd);
  const std::size_t header_end = received.find("\r\n\r\n");
  ASSERT_NE(header_end, std::string::npos);
  EXPECT_LT(received.size() - header_end - 4, FILE_SIZE);
}

}  // namespace
}  // namespace tessavaron::server
