// What one delivery costs the sending process when it does nothing but the write: V loopback TCP
// connections, drained by four reader threads in a child process (as a load generator's worker
// threads drain a hub's viewers), and one `send` of a navigate-sized frame to each of them, R
// times a second. No hub does less per viewer per message, so `cpu_us_per_delivery` is the floor
// under a hub's CPU per delivery on this machine; most of it is the kernel's loopback path, which
// runs the receiver's TCP input and wakes its thread inside the sender's system call.
//
// Counters: cpu_us_per_delivery (the sender's user + system CPU over deliveries), sender_cpu
// (cores busy).

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int READER_THREADS = 4;
constexpr auto LOAD_DURATION = std::chrono::seconds(3);
// {"type":"navigate","slide":123} behind a two-byte unmasked frame header.
constexpr std::size_t FRAME_BYTES = 34;

double own_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void set_no_delay(int socket) {
  const int one = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// In the child: connects `count` sockets to `address` and reads them until they close.
[[noreturn]] void run_readers(const sockaddr_in& address, int count) {
  std::array<int, READER_THREADS> polls{};
  for (int& poll : polls) poll = epoll_create1(0);
  for (int i = 0; i < count; ++i) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      _exit(1);
    }
    set_no_delay(socket);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = socket;
    epoll_ctl(polls[static_cast<std::size_t>(i % READER_THREADS)], EPOLL_CTL_ADD, socket, &event);
  }
  std::vector<std::thread> readers;
  for (const int poll : polls) {
    readers.emplace_back([poll] {
      std::array<char, 65536> buffer{};
      std::array<epoll_event, 64> events{};
      for (;;) {
        const int ready = epoll_wait(poll, events.data(), static_cast<int>(events.size()), -1);
        for (int i = 0; i < ready; ++i) {
          if (read(events[static_cast<std::size_t>(i)].data.fd, buffer.data(), buffer.size()) <=
              0) {
            _exit(0);
          }
        }
      }
    });
  }
  for (auto& reader : readers) reader.join();
  _exit(0);
}

void BM_SendFloor(benchmark::State& state) {
  const int viewers = static_cast<int>(state.range(0));
  const auto rate = state.range(1);
  for (auto _ : state) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1024) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      state.SkipWithError("no loopback listener");
      return;
    }
    const pid_t child = fork();
    if (child == 0) {
      run_readers(address, viewers);
    }
    std::vector<int> sockets;
    for (int i = 0; i < viewers; ++i) {
      sockets.push_back(accept(listener, nullptr, nullptr));
      set_no_delay(sockets.back());
    }
    close(listener);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the readers are waiting

    const std::array<char, FRAME_BYTES> frame{};
    const auto period = std::chrono::nanoseconds(1'000'000'000 / rate);
    std::uint64_t deliveries = 0;
    const double cpu_before = own_cpu_seconds();
    const auto started = Clock::now();
    for (auto next = started; Clock::now() - started < LOAD_DURATION; next += period) {
      for (const int socket : sockets) {
        if (send(socket, frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
          ++deliveries;
        }
      }
      std::this_thread::sleep_until(next + period);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    const double cpu = own_cpu_seconds() - cpu_before;

    for (const int socket : sockets) close(socket);
    waitpid(child, nullptr, 0);
    state.SetIterationTime(wall);
    state.counters["cpu_us_per_delivery"] =
        deliveries > 0 ? cpu * 1e6 / static_cast<double>(deliveries) : 0.0;
    state.counters["sender_cpu"] = cpu / wall;
  }
}

BENCHMARK(BM_SendFloor)
    ->ArgNames({"viewers", "msg_per_s"})
    ->ArgsProduct({{10, 100}, {300}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
