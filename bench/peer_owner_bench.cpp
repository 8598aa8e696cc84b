// What the server's owner check costs a connection: the lookup of a connection's other end by
// its address pair, alone (over netlink, and over the /proc tables that machines without socket
// diagnostics fall back to), and a storm of 2,000 connections against the real server, each
// asking for "/audience" and reading the answer to its end, with the check made on every one.
//
// The time of a lookup is the benchmark's own time. Counters: us_per_connection (the storm, connect
// to close, one connection at a time); proc_rows (rows of /proc/net/tcp at the time; reading the
// table walks the kernel's whole connection hash, whatever the number of rows).

#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <fstream>
#include <string>

#include "lib/runtime.hpp"
#include "server/routes/http_listener.hpp"
#include "server/routes/server.hpp"
#include "server/routes/socket_owner.hpp"
#include "server/state.hpp"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int STORM_CONNECTIONS = 2000;

std::size_t proc_rows() {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::size_t rows = 0;
  while (std::getline(table, line)) {
    ++rows;
  }
  return rows > 0 ? rows - 1 : 0;
}

// A loopback listener with one accepted connection, and the client end's address pair.
struct Pair {
  asio::io_context io;
  tcp::acceptor listener{io, {asio::ip::address_v4::loopback(), 0}};
  tcp::socket client{io};
  tcp::socket served{io};
  Pair() {
    client.connect(listener.local_endpoint());
    listener.accept(served);
  }
  tessavaron::server::TcpSocketId client_id() const {
    return {client.local_endpoint(), client.remote_endpoint()};
  }
};

void BM_OwnerLookupNetlink(benchmark::State& state) {
  Pair pair;
  auto owners = tessavaron::server::TcpSocketOwners::open(pair.listener.local_endpoint());
  if (!owners || !owners->uses_netlink()) {
    state.SkipWithError("no socket diagnostics on this machine");
    return;
  }
  const auto id = pair.client_id();
  for (auto _ : state) {
    auto found = owners->find(id);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_OwnerLookupNetlink)->Unit(benchmark::kMicrosecond);

void BM_OwnerLookupProcTables(benchmark::State& state) {
  Pair pair;
  const auto id = pair.client_id();
  for (auto _ : state) {
    auto found = tessavaron::server::find_in_proc_tables(id);
    benchmark::DoNotOptimize(found);
  }
  state.counters["proc_rows"] = static_cast<double>(proc_rows());
}
BENCHMARK(BM_OwnerLookupProcTables)->Unit(benchmark::kMicrosecond);

// 2,000 connections one after another, each a whole request and answer on its own connection.
void BM_ConnectionStorm(benchmark::State& state) {
  auto runtime = tessavaron::Runtime::create(2, 2);
  auto server_state = tessavaron::server::ServerState::create();
  tcp::acceptor listener(runtime->io(), {asio::ip::address_v4::loopback(), 0});
  const std::uint16_t port = listener.local_endpoint().port();
  auto task = tessavaron::server::start_http_server(
      std::move(listener), tessavaron::server::build_router(server_state, runtime), *server_state);
  const std::string request = "GET /audience HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n";
  asio::io_context io;
  const tcp::endpoint server(asio::ip::address_v4::loopback(), port);
  std::string answer;
  double seconds = 0;
  std::int64_t connections = 0;
  for (auto _ : state) {
    const auto started = Clock::now();
    for (int i = 0; i < STORM_CONNECTIONS; ++i) {
      tcp::socket socket(io);
      socket.connect(server);
      asio::write(socket, asio::buffer(request));
      answer.clear();
      boost::system::error_code end;
      asio::read(socket, asio::dynamic_buffer(answer), end);
      if (!answer.starts_with("HTTP/1.1 200")) {
        state.SkipWithError("the server did not answer");
        return;
      }
    }
    seconds += std::chrono::duration<double>(Clock::now() - started).count();
    connections += STORM_CONNECTIONS;
  }
  state.counters["us_per_connection"] = seconds * 1e6 / static_cast<double>(connections);
  task.reset();
  runtime.reset();
}
BENCHMARK(BM_ConnectionStorm)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
