#include "lib/socket_owner.hpp"

#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <optional>

namespace tessavaron {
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

class SocketOwners : public ::testing::TestWithParam<const char*> {};

TEST_P(SocketOwners, FindTheUserAndStateOfEachEndByItsExactAddressPair) {
  Connection connection(GetParam());
  if (!connection.made) {
    GTEST_SKIP() << "no " << GetParam() << " on this machine";
  }
  auto owners = TcpSocketOwners::open(connection.listener.local_endpoint());
  ASSERT_TRUE(owners) << owners.error();
  EXPECT_TRUE(owners->uses_netlink()) << "this kernel has socket diagnostics";
  EXPECT_EQ(owners->listener_owner(), ::geteuid());

  const TcpSocketId client = connection.client_id();
  const TcpSocketId served{connection.served.local_endpoint(), connection.served.remote_endpoint()};
  for (const auto& id : {client, served}) {
    for (const bool by_proc : {false, true}) {
      const auto found = by_proc ? find_in_proc_tables(id) : owners->find(id);
      ASSERT_TRUE(found) << found.error();
      ASSERT_TRUE(*found) << (by_proc ? "in /proc" : "by netlink");
      EXPECT_EQ((*found)->uid, ::geteuid());
      EXPECT_EQ((*found)->state, TCP_ESTABLISHED);
      EXPECT_TRUE(is_connection_state((*found)->state));
    }
  }
}

// The kernel answers with whatever socket a packet between the two ends would reach: for a pair
// whose client has gone, a listener that happens to sit at the client's address and port. That
// socket is not the client's, and must not be taken for it.
TEST_P(SocketOwners, APairWithoutItsSocketIsNotFoundEvenWhereAListenerWouldTakeItsPackets) {
  Connection connection(GetParam());
  if (!connection.made) {
    GTEST_SKIP() << "no " << GetParam() << " on this machine";
  }
  auto owners = TcpSocketOwners::open(connection.listener.local_endpoint());
  ASSERT_TRUE(owners) << owners.error();
  const Tcp::endpoint listening = connection.listener.local_endpoint();
  const Tcp::endpoint nowhere(asio::ip::make_address(GetParam()), 9);
  for (const bool by_proc : {false, true}) {
    const TcpSocketId id{listening, nowhere};
    const auto found = by_proc ? find_in_proc_tables(id) : owners->find(id);
    ASSERT_TRUE(found) << found.error();
    EXPECT_FALSE(*found) << (by_proc ? "in /proc" : "by netlink");
  }
  // The listener itself, by its own pair, is found, and is no connection.
  const auto listener = owners->find({listening, Tcp::endpoint(listening.protocol(), 0)});
  ASSERT_TRUE(listener && *listener);
  EXPECT_EQ((*listener)->state, TCP_LISTEN);
  EXPECT_FALSE(is_connection_state((*listener)->state));
}

INSTANTIATE_TEST_SUITE_P(LoopbackAddresses, SocketOwners, ::testing::Values("127.0.0.1", "::1"));

}  // namespace
}  // namespace tessavaron
