#pragma once

// Who owns a TCP socket of this machine, found by the socket's address pair: the kernel's socket
// diagnostics over netlink (what `ss` asks), or, where the kernel offers no TCP diagnostics, the
// tables of /proc/net/tcp and /proc/net/tcp6. The loopback listener uses it, to serve no
// connection whose other end belongs to another user.

#include <sys/types.h>

#include <boost/asio/ip/tcp.hpp>
#include <optional>

#include "lib/result.hpp"

namespace tessavaron::server {

// One end of a TCP connection as that end's own socket sees it.
struct TcpSocketId {
  boost::asio::ip::tcp::endpoint local;
  boost::asio::ip::tcp::endpoint remote;
};

// The kernel's record of a socket: the user it belongs to, its TCP state (the kernel's numbers:
// 1 established ... 10 listening) and its inode, 0 once no process holds the socket any more.
struct TcpSocketRecord {
  uid_t uid = 0;
  int state = 0;
  unsigned long inode = 0;
};

// Whether a socket in that TCP state is a live end of a connection, held by a process that
// opened it (not a listener, not the remains of a closed one, not a half-open request).
bool is_connection_state(int state);

// Whether the socket is a live end of a connection that a process of `user` still holds. A socket
// its process has closed (a client that wrote its request and went) is nobody's: the kernel keeps
// it a while without an inode and reports it as root's, whoever opened it.
bool is_held_by(const TcpSocketRecord& record, uid_t user);

class TcpSocketOwners {
 public:
  // The lookup, tried on a listening socket of this process: over a netlink socket of its own
  // when the kernel's socket diagnostics find the listener, else over the /proc tables when they
  // list it. The error text says why neither can tell the owner of a socket on this machine.
  static Result<TcpSocketOwners> open(const boost::asio::ip::tcp::endpoint& listener);

  TcpSocketOwners(TcpSocketOwners&& other) noexcept;
  TcpSocketOwners& operator=(TcpSocketOwners&& other) noexcept;
  TcpSocketOwners(const TcpSocketOwners&) = delete;
  TcpSocketOwners& operator=(const TcpSocketOwners&) = delete;
  ~TcpSocketOwners();

  // The record of the socket whose own local and remote ends are `id`'s, exactly (an IPv4 pair
  // also where an IPv6 socket holds it, as the IPv4-mapped pair); none when no such socket
  // exists. The error text says why the lookup could not be made. Not for two
  // threads at once.
  Result<std::optional<TcpSocketRecord>> find(const TcpSocketId& id);

  // The user the listener given to open() belongs to: this process's user, as the kernel records
  // the owners of sockets.
  uid_t listener_owner() const { return listener_owner_; }
  // Whether the netlink form is in use (false: the /proc tables are read on every lookup).
  bool uses_netlink() const { return netlink_ >= 0; }

 private:
  explicit TcpSocketOwners(int netlink) : netlink_(netlink) {}
  Result<std::optional<TcpSocketRecord>> find_by_netlink(const TcpSocketId& id);

  int netlink_ = -1;
  unsigned sequence_ = 0;
  uid_t listener_owner_ = 0;
};

// The /proc form alone (the netlink form falls back to it), for machines without socket
// diagnostics.
Result<std::optional<TcpSocketRecord>> find_in_proc_tables(const TcpSocketId& id);

}  // namespace tessavaron::server
