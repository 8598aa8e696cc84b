#include "server/routes/socket_owner.hpp"

#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <optional>
#include <string>

#include "lib/runtime.hpp"
#include "server/routes/http_listener.hpp"
#include "server/state.hpp"
#include "support/as_nobody.hpp"
#include "support/http_client.hpp"

namespace tessavaron::server {
namespace {

namespace asio = boost::asio;
using Tcp = asio::ip::tcp;

// A listener on `address` with one accepted connection, all in this process.
struct Connection {
  asio::io_context io;
  Tcp::acceptor listener{io};
  Tcp::socket client{io};
  Tcp::socket served{io};
  bool made = false;

  explicit Connection(const char* address) {
    const Tcp::endpoint where(asio::ip::make_address(address), 0);
    boost::system::error_code error;
    listener.open(where.protocol(), error);
    if (!error && where.address().is_v6()) {
      listener.set_option(asio::ip::v6_only(true), error);
    }
    if (!error) {
      listener.bind(where, error);
    }
    if (!error) {
      listener.listen(4, error);
    }
    if (!error) {
      client.connect(listener.local_endpoint(), error);
    }
    if (!error) {
      listener.accept(served, error);
    }
    made = !error;
  }
  TcpSocketId client_id() const { return {client.local_endpoint(), client.remote_endpoint()}; }
};

// Both forms of the lookup find the socket of `id` as a live connection of this process's user.
void expect_own_connection(TcpSocketOwners& owners, const TcpSocketId& id) {
  for (const bool by_proc : {false, true}) {
    SCOPED_TRACE(by_proc ? "in /proc" : "by netlink");
    const auto found = by_proc ? find_in_proc_tables(id) : owners.find(id);
    ASSERT_TRUE(found) << found.error();
    ASSERT_TRUE(*found);
    EXPECT_EQ((*found)->uid, ::geteuid());
    EXPECT_EQ((*found)->state, TCP_ESTABLISHED);
    EXPECT_TRUE(is_connection_state((*found)->state));
  }
}

// A connection on the parameter's loopback address, and the lookup opened on its listener.
class SocketOwners : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!connection_.made) {
      GTEST_SKIP() << "no " << GetParam() << " on this machine";
    }
    auto opened = TcpSocketOwners::open(connection_.listener.local_endpoint());
    ASSERT_TRUE(opened) << opened.error();
    owners_.emplace(std::move(opened).value());
  }

  Connection connection_{GetParam()};
  std::optional<TcpSocketOwners> owners_;
};

TEST_P(SocketOwners, FindTheUserAndStateOfEachEndByItsExactAddressPair) {
  EXPECT_TRUE(owners_->uses_netlink()) << "this kernel has socket diagnostics";
  EXPECT_EQ(owners_->listener_owner(), ::geteuid());

  const TcpSocketId client = connection_.client_id();
  const TcpSocketId served{connection_.served.local_endpoint(),
                           connection_.served.remote_endpoint()};
  for (const auto& id : {client, served}) {
    expect_own_connection(*owners_, id);
  }
}

// The kernel answers with whatever socket a packet between the two ends would reach: for a pair
// whose client has gone, a listener that happens to sit at the client's address and port. That
// socket is not the client's, and must not be taken for it.
TEST_P(SocketOwners, APairWithoutItsSocketIsNotFoundEvenWhereAListenerWouldTakeItsPackets) {
  const Tcp::endpoint listening = connection_.listener.local_endpoint();
  const Tcp::endpoint nowhere(asio::ip::make_address(GetParam()), 9);
  for (const bool by_proc : {false, true}) {
    const TcpSocketId id{listening, nowhere};
    const auto found = by_proc ? find_in_proc_tables(id) : owners_->find(id);
    ASSERT_TRUE(found) << found.error();
    EXPECT_FALSE(*found) << (by_proc ? "in /proc" : "by netlink");
  }
  // The listener itself, by its own pair, is found, and is no connection.
  const auto listener = owners_->find({listening, Tcp::endpoint(listening.protocol(), 0)});
  ASSERT_TRUE(listener && *listener);
  EXPECT_EQ((*listener)->state, TCP_LISTEN);
  EXPECT_FALSE(is_connection_state((*listener)->state));
}

INSTANTIATE_TEST_SUITE_P(LoopbackAddresses, SocketOwners, ::testing::Values("127.0.0.1", "::1"));

// A client of an IPv6 socket that connects to the IPv4-mapped loopback address reaches the IPv4
// listener, which sees an IPv4 peer; the kernel keeps the client's socket among the IPv6 ones.
TEST(SocketOwners, FindTheClientOfAnIpv4MappedConnectionByTheIpv4PairTheListenerSees) {
  asio::io_context io;
  Tcp::acceptor listener(io, {asio::ip::address_v4::loopback(), 0});
  Tcp::socket client(io);
  boost::system::error_code error;
  client.connect({asio::ip::make_address("::ffff:127.0.0.1"), listener.local_endpoint().port()},
                 error);
  if (error) {
    GTEST_SKIP() << "no IPv6 sockets on this machine: " << error.message();
  }
  Tcp::socket served(io);
  listener.accept(served);
  ASSERT_TRUE(served.remote_endpoint().address().is_v4());
  auto owners = TcpSocketOwners::open(listener.local_endpoint());
  ASSERT_TRUE(owners) << owners.error();
  // As the accept loop asks: the peer's end as its own local end, the listener's as its remote.
  expect_own_connection(*owners, {served.remote_endpoint(), served.local_endpoint()});
}

// The status line a client run as the user "nobody" gets from the server at 127.0.0.1:`port`,
// "closed" when the connection ends unanswered.
std::string status_line_for_nobody(std::uint16_t port) {
  return testing::as_nobody([port]() -> std::string {
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (client < 0 ||
        ::connect(client, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
      return "no connection";
    }
    const timeval limit{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const std::string request =
        "GET /audience HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nConnection: close\r\n\r\n";
    (void)!::send(client, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    std::array<char, 512> chunk{};
    for (ssize_t n = 0; (n = ::recv(client, chunk.data(), chunk.size(), 0)) > 0;) {
      answer.append(chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(client);
    return answer.empty() ? "closed" : answer.substr(0, answer.find("\r\n"));
  });
}

std::shared_ptr<Router> audience_router() {
  auto router = std::make_shared<Router>();
  router->get("/audience", [](RequestContext&) -> boost::asio::awaitable<Response> {
    co_return text_response(http::status::ok, "served");
  });
  return router;
}

// Where the machine cannot tell who owns a socket, the server says so once and serves every
// local connection, another user's too; elsewhere that user's connection is closed unanswered.
TEST(OwnerCheck, WhereTheMachineCannotTellEveryConnectionIsServedAndTheNoticeComesOnce) {
  auto runtime = Runtime::create(1, 1);
  auto state = ServerState::create();
  const auto router = audience_router();
  int lookups = 0;
  const OwnerLookup cannot_tell = [&lookups](const Tcp::endpoint&) -> Result<TcpSocketOwners> {
    ++lookups;
    return fail("no socket diagnostics here");
  };
  const auto listener = [&] {
    return Tcp::acceptor(runtime->io(), {asio::ip::address_v4::loopback(), 0});
  };
  Tcp::acceptor first_listener = listener();
  Tcp::acceptor restarted_listener = listener();
  Tcp::acceptor checked_listener = listener();
  const std::uint16_t first_port = first_listener.local_endpoint().port();
  const std::uint16_t restarted_port = restarted_listener.local_endpoint().port();
  const std::uint16_t checked_port = checked_listener.local_endpoint().port();

  ::testing::internal::CaptureStderr();
  // Two servers of one program, as after a restart; the notice is the program's, said once.
  auto first = start_http_server(std::move(first_listener), router, *state, cannot_tell);
  auto restarted = start_http_server(std::move(restarted_listener), router, *state, cannot_tell);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(lookups, 2);
  EXPECT_EQ(said,
            "Cannot tell which user a connection comes from (no socket diagnostics here); serving "
            "every local connection\n");
  for (const std::uint16_t port : {first_port, restarted_port}) {
    EXPECT_EQ(testing::http_get(port, "/audience").body, "served");
  }

  auto checked = start_http_server(std::move(checked_listener), router, *state);
  EXPECT_EQ(testing::http_get(checked_port, "/audience").body, "served");
  if (::geteuid() != 0) {
    GTEST_SKIP() << "another user's client needs root to start";
  }
  EXPECT_EQ(status_line_for_nobody(first_port), "HTTP/1.1 200 OK");
  EXPECT_EQ(status_line_for_nobody(checked_port), "closed");
}

}  // namespace
}  // namespace tessavaron::server
