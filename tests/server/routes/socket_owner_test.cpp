#include "server/routes/socket_owner.hpp"

#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/runtime.hpp"
#include "server/routes/http_listener.hpp"
#include "server/routes/server.hpp"
#include "server/state.hpp"
#include "support/as_nobody.hpp"
#include "support/broadcasts.hpp"
#include "support/http_client.hpp"
#include "support/temp_home.hpp"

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

// A whole image upload from a client of `address` to `port`; with `read_answer` false the client
// closes its socket the moment the request is written, without waiting for any answer. Answers
// the status line, "written" when it did not wait, or what went wrong, and the client's own port
// after a blank.
std::string post_upload(const char* address, std::uint16_t port, const std::string& slot,
                        bool read_answer) {
  const auto target = asio::ip::make_address(address);
  const Tcp::endpoint server(target, port);
  const int client = ::socket(target.is_v4() ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client < 0 || ::connect(client, server.data(), server.size()) != 0) {
    return "no connection";
  }
  const auto form = testing::multipart_body(
      {{"slot", std::nullopt, "", slot},
       {"file", "photo.png", "image/png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest"}});
  const std::string request =
      "POST /upload-image HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nContent-Type: " + form.content_type +
      "\r\nContent-Length: " + std::to_string(form.body.size()) + "\r\nConnection: close\r\n\r\n" +
      form.body;
  (void)!::send(client, request.data(), request.size(), MSG_NOSIGNAL);
  sockaddr_storage own{};
  socklen_t own_length = sizeof own;
  ::getsockname(client, reinterpret_cast<sockaddr*>(&own), &own_length);
  const unsigned own_port =
      ntohs(own.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in&>(own).sin_port
                                     : reinterpret_cast<const sockaddr_in6&>(own).sin6_port);
  std::string answer = "written";
  if (read_answer) {
    const timeval limit{10, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string reply;
    std::array<char, 512> chunk{};
    for (ssize_t n = 0; (n = ::recv(client, chunk.data(), chunk.size(), 0)) > 0;) {
      reply.append(chunk.data(), static_cast<std::size_t>(n));
    }
    answer = reply.empty() ? "closed" : reply.substr(0, reply.find("\r\n"));
  }
  ::close(client);
  return answer + " " + std::to_string(own_port);
}

// Another user's client writes a whole upload and closes at once. What the kernel then keeps of
// its socket belongs to no process (it has no inode) and is reported as root's: for a presenter
// run by root it must not pass for the presenter's own. The clients connect before the server
// accepts anything, so that each of them has gone by the time its connection is looked at.
TEST(OwnerCheck, AnotherUsersUploadThatClosedBeforeItWasAcceptedIsNeitherStoredNorBroadcast) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "another user's client needs root to start";
  }
  struct Case {
    const char* client;    // the address the client connects to
    const char* listener;  // the loopback address that takes it
  };
  for (const Case& c : {Case{"127.0.0.1", "127.0.0.1"}, Case{"::1", "::1"},
                        Case{"::ffff:127.0.0.1", "127.0.0.1"}}) {
    SCOPED_TRACE(c.client);
    const Connection probe(c.listener);
    if (!probe.made) {
      GTEST_SKIP() << "no " << c.listener << " on this machine";
    }
    auto runtime = Runtime::create(2, 2);
    auto state = ServerState::create();
    const testing::TempDir root;
    const auto deck = root.path() / "deck.html";
    testing::write_file(deck, "<body></body>");
    state->with_session([&](SessionState& session) {
      session.file_path = deck.string();
      session.html = std::make_shared<const std::string>("<body></body>");
      session.parsed = std::make_shared<const deck::ParsedPresentation>();
    });
    const auto receiver = state->channel()->subscribe();

    const Tcp::endpoint where(asio::ip::make_address(c.listener), 0);
    Tcp::acceptor listener(runtime->io(), where.protocol());
    if (where.address().is_v6()) {
      listener.set_option(asio::ip::v6_only(true));
    }
    listener.bind(where);
    listener.listen(16);
    const std::uint16_t port = listener.local_endpoint().port();
    for (int i = 0; i < 3; ++i) {
      const std::string sent = testing::as_nobody(
          [&] { return post_upload(c.client, port, "stranger", /*read_answer=*/false); });
      ASSERT_EQ(sent.rfind("written ", 0), 0u) << sent;
      // The socket the client left behind, as either lookup reports it: nobody's.
      const TcpSocketId left{
          Tcp::endpoint(asio::ip::make_address(c.client), std::stoi(sent.substr(8))),
          Tcp::endpoint(asio::ip::make_address(c.client), port)};
      auto owners = TcpSocketOwners::open(listener.local_endpoint());
      ASSERT_TRUE(owners) << owners.error();
      for (const bool by_proc : {false, true}) {
        const auto found = by_proc ? find_in_proc_tables(left) : owners->find(left);
        ASSERT_TRUE(found) << found.error();
        ASSERT_TRUE(*found) << (by_proc ? "in /proc" : "by netlink");
        EXPECT_EQ((*found)->inode, 0u);
        EXPECT_FALSE(is_held_by(**found, owners->listener_owner()))
            << (by_proc ? "in /proc" : "by netlink");
      }
    }

    auto task = start_http_server(std::move(listener), build_router(state, runtime), *state);
    // The presenter's own client, which waits for its answer, is served after them all.
    const std::string own = post_upload(c.client, port, "own", /*read_answer=*/true);
    EXPECT_EQ(own.substr(0, own.find(' ')), "HTTP/1.1") << own;
    EXPECT_NE(own.find(" 200 OK "), std::string::npos) << own;

    std::vector<std::string> stored;
    std::error_code unlisted;
    for (const auto& entry :
         std::filesystem::directory_iterator(root.path() / "assets", unlisted)) {
      stored.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(stored, std::vector<std::string>{"own.png"});
    EXPECT_EQ(testing::waiting_texts(*receiver),
              std::vector<std::string>{
                  R"({"path":"/slides/assets/own.png","slot":"own","type":"image_updated"})"});
    task.reset();
    runtime.reset();
  }
}

}  // namespace
}  // namespace tessavaron::server
