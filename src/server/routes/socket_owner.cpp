#include "server/routes/socket_owner.hpp"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "lib/file_io.hpp"

namespace tessavaron::server {
namespace {

using Endpoint = boost::asio::ip::tcp::endpoint;

// How long a netlink answer may take; the kernel answers while the request is being sent, so
// this bounds only what should never happen.
constexpr int NETLINK_ANSWER_MS = 200;

// An address as the kernel keeps it: four 32-bit words in network order (an IPv4 address in the
// first), which is also how /proc/net/tcp{,6} prints them, one word at a time.
std::array<std::uint32_t, 4> address_words(const Endpoint& endpoint) {
  std::array<std::uint32_t, 4> words{};
  const auto address = endpoint.address();
  if (address.is_v4()) {
    const auto bytes = address.to_v4().to_bytes();
    std::memcpy(words.data(), bytes.data(), bytes.size());
  } else {
    const auto bytes = address.to_v6().to_bytes();
    std::memcpy(words.data(), bytes.data(), bytes.size());
  }
  return words;
}

// An IPv4 end as an IPv6 socket holds it: the IPv4-mapped address (::ffff:127.0.0.1). A client
// of an IPv6 socket that connects to such an address reaches the IPv4 listener, which sees an
// IPv4 peer, while the kernel keeps the client's socket among the IPv6 ones.
Endpoint mapped(const Endpoint& endpoint) {
  return {boost::asio::ip::make_address_v6(boost::asio::ip::v4_mapped, endpoint.address().to_v4()),
          endpoint.port()};
}

// `family` is the found socket's own: an IPv4 pair can be held by an IPv6 socket.
bool same_id(int family, const inet_diag_sockid& found, const TcpSocketId& id) {
  const bool held_as_v6 = id.local.address().is_v4() && family == AF_INET6;
  const auto local = address_words(held_as_v6 ? mapped(id.local) : id.local);
  const auto remote = address_words(held_as_v6 ? mapped(id.remote) : id.remote);
  const std::size_t words = id.local.address().is_v4() && !held_as_v6 ? 1 : 4;
  return ntohs(found.idiag_sport) == id.local.port() &&
         ntohs(found.idiag_dport) == id.remote.port() &&
         std::memcmp(found.idiag_src, local.data(), words * 4) == 0 &&
         std::memcmp(found.idiag_dst, remote.data(), words * 4) == 0;
}

struct DiagRequest {
  nlmsghdr header;
  inet_diag_req_v2 request;
};

// One row of /proc/net/tcp{,6}: "sl local rem st tx:rx tr:when retrnsmt uid ...", addresses as
// hexadecimal words and a hexadecimal port ("0100007F:1F4F").
struct ProcEnd {
  std::array<std::uint32_t, 4> words{};
  unsigned port = 0;
};

bool parse_proc_end(const std::string& text, std::size_t words, ProcEnd& end) {
  const std::size_t colon = text.find(':');
  if (colon != words * 8) {
    return false;
  }
  try {
    for (std::size_t i = 0; i < words; ++i) {
      end.words[i] = static_cast<std::uint32_t>(std::stoul(text.substr(i * 8, 8), nullptr, 16));
    }
    end.port = static_cast<unsigned>(std::stoul(text.substr(colon + 1), nullptr, 16));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool same_end(const ProcEnd& end, const Endpoint& endpoint, std::size_t words) {
  const auto expected = address_words(endpoint);
  return end.port == endpoint.port() &&
         std::memcmp(end.words.data(), expected.data(), words * 4) == 0;
}

}  // namespace

bool is_connection_state(int state) {
  switch (state) {
    case TCP_ESTABLISHED:
    case TCP_FIN_WAIT1:
    case TCP_FIN_WAIT2:
    case TCP_CLOSE_WAIT:
    case TCP_LAST_ACK:
    case TCP_CLOSING:
      return true;
    default:
      return false;
  }
}

bool is_held_by(const TcpSocketRecord& record, uid_t user) {
  return record.inode != 0 && is_connection_state(record.state) && record.uid == user;
}

Result<TcpSocketOwners> TcpSocketOwners::open(const Endpoint& listener) {
  const TcpSocketId probe{listener, Endpoint(listener.protocol(), 0)};
  std::string netlink_failure;
  const int netlink = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (netlink < 0) {
    netlink_failure = system_error_text(errno);
  } else {
    TcpSocketOwners owners(netlink);
    auto found = owners.find_by_netlink(probe);
    if (found && *found) {
      owners.listener_owner_ = (*found)->uid;
      return owners;
    }
    netlink_failure = found ? "the listener is not listed" : found.error();
  }
  auto listed = find_in_proc_tables(probe);
  if (listed && *listed) {
    TcpSocketOwners owners(-1);
    owners.listener_owner_ = (*listed)->uid;
    return owners;
  }
  return fail("socket diagnostics: " + netlink_failure +
              "; /proc tables: " + (listed ? "the listener is not listed" : listed.error()));
}

TcpSocketOwners::TcpSocketOwners(TcpSocketOwners&& other) noexcept
    : netlink_(std::exchange(other.netlink_, -1)),
      sequence_(other.sequence_),
      listener_owner_(other.listener_owner_) {}

TcpSocketOwners& TcpSocketOwners::operator=(TcpSocketOwners&& other) noexcept {
  if (this != &other) {
    if (netlink_ >= 0) {
      ::close(netlink_);
    }
    netlink_ = std::exchange(other.netlink_, -1);
    sequence_ = other.sequence_;
    listener_owner_ = other.listener_owner_;
  }
  return *this;
}

TcpSocketOwners::~TcpSocketOwners() {
  if (netlink_ >= 0) {
    ::close(netlink_);
  }
}

Result<std::optional<TcpSocketRecord>> TcpSocketOwners::find(const TcpSocketId& id) {
  if (netlink_ < 0) {
    return find_in_proc_tables(id);
  }
  return find_by_netlink(id);
}

// One request naming the exact address pair, so the kernel looks the one socket up in its hash
// tables rather than listing them all.
Result<std::optional<TcpSocketRecord>> TcpSocketOwners::find_by_netlink(const TcpSocketId& id) {
  if (id.local.protocol() != id.remote.protocol()) {
    return std::optional<TcpSocketRecord>();
  }
  DiagRequest message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.header.nlmsg_seq = ++sequence_;
  inet_diag_req_v2& request = message.request;
  request.sdiag_family = id.local.address().is_v4() ? AF_INET : AF_INET6;
  request.sdiag_protocol = IPPROTO_TCP;
  request.idiag_states = ~0U;
  request.id.idiag_sport = htons(id.local.port());
  request.id.idiag_dport = htons(id.remote.port());
  const auto local = address_words(id.local);
  const auto remote = address_words(id.remote);
  std::memcpy(request.id.idiag_src, local.data(), sizeof request.id.idiag_src);
  std::memcpy(request.id.idiag_dst, remote.data(), sizeof request.id.idiag_dst);
  request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  for (;;) {
    if (::sendto(netlink_, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) >= 0) {
      break;
    }
    if (errno != EINTR) {
      return fail(system_error_text(errno));
    }
  }

  alignas(nlmsghdr) std::array<char, 8192> buffer{};
  for (;;) {
    pollfd ready{netlink_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, NETLINK_ANSWER_MS);
    if (polled < 0 && errno == EINTR) {
      continue;
    }
    if (polled <= 0) {
      return fail(polled == 0 ? std::string("no answer") : system_error_text(errno));
    }
    const ssize_t received = ::recv(netlink_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (received < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        continue;
      }
      return fail(system_error_text(errno));
    }
    auto length = static_cast<unsigned>(received);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, length);
         header = NLMSG_NEXT(header, length)) {
      // An answer left over from an earlier lookup that gave up waiting.
      if (header->nlmsg_seq != message.header.nlmsg_seq) {
        continue;
      }
      if (header->nlmsg_type == NLMSG_ERROR) {
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
        if (error->error == 0) {
          continue;
        }
        if (error->error == -ENOENT) {
          return std::optional<TcpSocketRecord>();
        }
        return fail(system_error_text(-error->error));
      }
      if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
          header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
        // The kernel answers the socket that a packet between the two ends would reach, which
        // can be a listener where the exact pair has no socket: only the exact pair counts.
        if (!same_id(found->idiag_family, found->id, id)) {
          return std::optional<TcpSocketRecord>();
        }
        return std::optional<TcpSocketRecord>(TcpSocketRecord{
            static_cast<uid_t>(found->idiag_uid), found->idiag_state, found->idiag_inode});
      }
    }
  }
}

namespace {

// The row of one /proc table whose ends are `id`'s (both of the table's family).
Result<std::optional<TcpSocketRecord>> find_in_proc_table(const TcpSocketId& id) {
  const bool v4 = id.local.address().is_v4();
  const std::size_t words = v4 ? 1 : 4;
  const char* const name = v4 ? "/proc/net/tcp" : "/proc/net/tcp6";
  std::ifstream table(name);
  std::string line;
  if (!table || !std::getline(table, line)) {
    return fail(std::string(name) + " cannot be read");
  }
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot;
    std::string local_text;
    std::string remote_text;
    std::string state_text;
    std::string queues;
    std::string timer;
    std::string retransmits;
    std::string uid_text;
    std::string timeout;
    std::string inode_text;
    fields >> slot >> local_text >> remote_text >> state_text >> queues >> timer >> retransmits >>
        uid_text >> timeout >> inode_text;
    ProcEnd local;
    ProcEnd remote;
    if (!fields || !parse_proc_end(local_text, words, local) ||
        !parse_proc_end(remote_text, words, remote) || !same_end(local, id.local, words) ||
        !same_end(remote, id.remote, words)) {
      continue;
    }
    try {
      return std::optional<TcpSocketRecord>(TcpSocketRecord{
          static_cast<uid_t>(std::stoul(uid_text)),
          static_cast<int>(std::stoul(state_text, nullptr, 16)), std::stoul(inode_text)});
    } catch (const std::exception&) {
      return fail("an unreadable row in the /proc table");
    }
  }
  return std::optional<TcpSocketRecord>();
}

}  // namespace

Result<std::optional<TcpSocketRecord>> find_in_proc_tables(const TcpSocketId& id) {
  const bool v4 = id.local.address().is_v4();
  if (v4 != id.remote.address().is_v4()) {
    return std::optional<TcpSocketRecord>();
  }
  auto found = find_in_proc_table(id);
  if (!v4 || !found || *found) {
    return found;
  }
  // The kernel lists an IPv6 socket in the IPv6 table only, also when it holds an IPv4 pair.
  return find_in_proc_table({mapped(id.local), mapped(id.remote)});
}

}  // namespace tessavaron::server
