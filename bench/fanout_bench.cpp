// Fan-out through the real server and hub: V viewers connect to "/ws"; one of them sends
// {"type":"navigate","slide":K} at R messages per second; every viewer timestamps each K it
// receives. The server runs in a child process, so its resident memory is its own, and the load
// generator (this process) watches its own CPU use and send schedule to show that it is not what
// limits the figures.
//
// Counters: p50_us / p99_us / max_us delivery latency (send to receipt, over every viewer and
// message), lost (deliveries that never arrived, viewers closed for lagging included),
// deliveries_per_s, idle_rss_per_viewer_kb (server RSS growth per connected idle viewer),
// server_rss_mb, server_cpu (cores busy), client_cpu (cores busy of the load generator, out of
// client_threads), send_late_max_us (worst lag of the sender behind its schedule).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/runtime.hpp"
#include "server/routes/http_listener.hpp"
#include "server/routes/server.hpp"
#include "server/state.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// The send phase lasts this long, so the sender sends rate × 2 messages: at 300 msg/s that is 600
// slides, numbered 1 to 600.
constexpr auto LOAD_DURATION = std::chrono::seconds(2);
// After the send phase, the watcher waits at most this much longer for outstanding deliveries;
// whatever has not arrived by then is counted in lost.
constexpr auto DRAIN_LIMIT = std::chrono::seconds(3);
// Threads that run the viewers' io_context; it is reported as client_threads, so a client_cpu near
// 3.0 means every load-generator thread was busy.
constexpr unsigned CLIENT_THREADS = 3;

// Both the sender's stamp in sent_at and each viewer's arrival stamp come from this one steady
// clock in this process, so their difference is a delivery latency.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// ---- the server, in a child process ----

struct ServerProcess {
  // Used for the /proc reads of the server's memory and CPU, and for waitpid.
  pid_t pid = -1;
  // The loopback port the child's acceptor bound, read back from the port pipe.
  std::uint16_t port = 0;
  int stop_fd = -1;  // closing it ends the child
};

// Forked while this process runs no other thread; the child builds its own runtime.
ServerProcess start_server_process() {
  // The child writes its bound port here, and the parent blocks reading it, so
  // start_server_process returns only after the child's server has been started.
  int port_pipe[2];
  // The child keeps only the read end and the parent only the write end, so when the parent closes
  // its end the child's read returns 0.
  int stop_pipe[2];
  // No run is possible without both pipes and the child, so failures abort instead of returning.
  if (::pipe(port_pipe) != 0 || ::pipe(stop_pipe) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    ::close(port_pipe[0]);
    ::close(stop_pipe[1]);
    auto runtime = tessavaron::Runtime::create();
    auto state = tessavaron::server::ServerState::create();
    // Port 0 lets the kernel choose a free loopback port, which is read back on the next line.
    tcp::acceptor acceptor(runtime->io(), {asio::ip::address_v4::loopback(), 0});
    const std::uint16_t port = acceptor.local_endpoint().port();
    tessavaron::server::share_fanout(*state, runtime);
    // task stays in scope for the child's whole life; the child leaves only through _exit, which
    // runs no destructors.
    auto task = tessavaron::server::start_http_server(
        std::move(acceptor), tessavaron::server::build_router(state, runtime), *state);
    // The port is written only after the server has started, so the parent cannot connect early; a
    // short write ends the child with status 1, and the parent's read then fails and aborts.
    if (::write(port_pipe[1], &port, sizeof port) != sizeof port) ::_exit(1);
    char byte;
    // Blocks until the parent closes stop_fd (read returns 0) or the read fails; any bytes written
    // are ignored.
    while (::read(stop_pipe[0], &byte, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(port_pipe[1]);
  ::close(stop_pipe[0]);
  // Parent side: it keeps the stop pipe's write end in stop_fd.
  ServerProcess server;
  server.pid = pid;
  server.stop_fd = stop_pipe[1];
  // Blocks until the child has written its port; a short read, such as when the child exits first,
  // aborts the run.
  if (::read(port_pipe[0], &server.port, sizeof server.port) != sizeof server.port) std::abort();
  ::close(port_pipe[0]);
  return server;
}

// Closing the write end ends the child's read loop and so the child; waitpid then waits for it to
// exit and reaps it.
void stop_server_process(ServerProcess& server) {
  ::close(server.stop_fd);
  int status = 0;
  ::waitpid(server.pid, &status, 0);
}

// Returns the VmRSS value of /proc/<pid>/status in kB: substr(6) drops the "VmRSS:" label, and
// stol skips the spaces and stops before " kB". It returns 0 when the file or the line is missing.
long rss_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// The process name in /proc/<pid>/stat may contain spaces or parentheses, so the other fields are
// read from after the last ')'; the +2 skips ") ", making the first token field 3.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  // Fields are counted from 3; fields 14 and 15 are user and system time in clock ticks, and
  // dividing by ticks per second gives seconds.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// User plus system CPU of this whole process, every thread included: 1 s 500000 µs of user time
// and 0 s 250000 µs of system time give 1.75.
double own_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// ---- the viewers ----

struct Viewer {
  // Each viewer's stream has its own strand, so its handlers never run at the same time on the
  // three client threads; send_loop runs on viewers[0]'s strand too.
  explicit Viewer(asio::io_context& io) : ws(asio::make_strand(io)) {}
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  // One entry per recorded delivery, in nanoseconds, merged over all viewers once the run ends.
  std::vector<std::int64_t> latencies_ns;
  std::uint64_t received = 0;
  // Counts deliveries whose slide is not above the one before it on this viewer.
  std::uint64_t out_of_order = 0;
  std::uint64_t last_slide = 0;
  // Set by read_loop when it ends and read by the watcher thread in BM_Fanout, so it is atomic.
  std::atomic<bool> done{false};
};

// Parses the digits after "slide": (8 characters, hence the +8): {"type":"navigate","slide":42}
// gives 42. It returns 0 when the key is missing or no digits follow, and read_loop skips those
// messages.
std::uint64_t slide_of(std::string_view text) {
  const auto at = text.find("\"slide\":");
  std::uint64_t slide = 0;
  if (at != std::string_view::npos) {
    std::from_chars(text.data() + at + 8, text.data() + text.size(), slide);
  }
  return slide;
}

// Shared by send_loop, every read_loop and the watcher thread; only the fields written across
// threads are atomic.
struct Run {
  // Index 0 is unused, so slide k's send stamp is sent_at[k]; the sender stores while readers on
  // other strands load.
  std::vector<std::atomic<std::int64_t>> sent_at;  // by slide number, 1-based
  std::uint64_t messages = 0;
  // Starts at messages × viewers and drops by one for each recorded delivery; the watcher stops
  // waiting when it reaches 0.
  std::atomic<std::uint64_t> remaining{0};  // deliveries still expected
  // Written only by send_loop on viewers[0]'s strand, and read only after the client threads are
  // joined.
  std::int64_t send_late_max_ns = 0;
};

asio::awaitable<void> read_loop(Viewer& viewer, Run& run) {
  for (;;) {
    auto [error, bytes] =
        co_await viewer.ws.async_read(viewer.buffer, asio::as_tuple(asio::use_awaitable));
    // Any read error, including the close after the server process is stopped, ends this viewer's
    // loop.
    if (error) break;
    // The arrival is stamped before parsing, so the parse time is not part of the latency.
    const std::int64_t arrived = now_ns();
    const std::string_view text(static_cast<const char*>(viewer.buffer.data().data()),
                                viewer.buffer.size());
    const std::uint64_t slide = slide_of(text);
    // The buffer is emptied after each message, so the next read fills it from the start; text is
    // not used after this.
    viewer.buffer.consume(viewer.buffer.size());
    // Messages without a slide in 1..messages are not deliveries of this run and are skipped.
    if (slide == 0 || slide > run.messages) continue;
    if (slide <= viewer.last_slide) ++viewer.out_of_order;
    viewer.last_slide = slide;
    // The sender stores slide k's stamp (release) before it writes the message, so the stamp is in
    // place by the time slide k can arrive.
    viewer.latencies_ns.push_back(arrived - run.sent_at[slide].load(std::memory_order_acquire));
    ++viewer.received;
    run.remaining.fetch_sub(1, std::memory_order_relaxed);
    // The last slide ends the loop; a viewer that never gets it keeps reading until its connection
    // closes.
    if (slide == run.messages) break;
  }
  viewer.done = true;
}

asio::awaitable<void> send_loop(Viewer& sender, Run& run, double rate) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // Period of the schedule: 3000 msg/s gives 333,333 ns between due times.
  const auto period = std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / rate));
  const auto start = Clock::now();
  std::string text;
  for (std::uint64_t k = 1; k <= run.messages; ++k) {
    // Due times count from the fixed start, not from the previous send, so one late send does not
    // shift the rest: after a late wake-up, the messages already due go out back to back.
    const auto due = start + period * static_cast<std::int64_t>(k - 1);
    timer.expires_at(due);
    // A wait error is taken as a tuple and ignored; the message is sent anyway.
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    const std::int64_t sent = now_ns();
    // Lag of this send behind its due time; the largest becomes send_late_max_us.
    run.send_late_max_ns = std::max(
        run.send_late_max_ns,
        sent -
            std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count());
    // Stamped before the write, so the latency includes the sender's own write.
    run.sent_at[k].store(sent, std::memory_order_release);
    text = R"({"type":"navigate","slide":)" + std::to_string(k) + "}";
    auto [error, bytes] =
        co_await sender.ws.async_write(asio::buffer(text), asio::as_tuple(asio::use_awaitable));
    // On a write error the sender stops, and the slides it never sent count as lost for every
    // viewer.
    if (error) co_return;
  }
}

// Picks the element at index floor(fraction × (n − 1)) with nth_element, which reorders values in
// part: n = 1000 and 0.99 give index 989, and 1.0 gives the largest. It returns microseconds, or 0
// for no values.
double percentile(std::vector<std::int64_t>& values, double fraction) {
  if (values.empty()) return 0;
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index),
                   values.end());
  return static_cast<double>(values[index]) / 1000.0;
}

// state.range(0) is the viewer count and state.range(1) the messages per second, from the
// ArgsProduct below.
void BM_Fanout(benchmark::State& state) {
  const auto viewer_count = static_cast<std::size_t>(state.range(0));
  const auto rate = static_cast<double>(state.range(1));

  // Every iteration is a whole run against a fresh server process.
  for (auto _ : state) {
    ServerProcess server = start_server_process();
    // A pause before the baseline memory reading, so the server's start-up is not counted as
    // growth from viewers.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long rss_before = rss_kb(server.pid);

    asio::io_context io;
    std::vector<std::unique_ptr<Viewer>> viewers;
    viewers.reserve(viewer_count);
    const std::string host = "127.0.0.1:" + std::to_string(server.port);
    for (std::size_t i = 0; i < viewer_count; ++i) {
      auto viewer = std::make_unique<Viewer>(io);
      // Connection, handshake and first read are synchronous and made before any thread runs the
      // io_context.
      beast::get_lowest_layer(viewer->ws)
          .connect(tcp::endpoint(asio::ip::address_v4::loopback(), server.port));
      // Turns off Nagle's algorithm, so each small navigate frame is sent without waiting to be
      // batched.
      beast::get_lowest_layer(viewer->ws).socket().set_option(tcp::no_delay(true));
      viewer->ws.handshake(host, "/ws");
      // The first navigate is read and dropped before measurement, so it is not counted as a
      // delivery.
      viewer->ws.read(viewer->buffer);  // the first navigate
      viewer->buffer.consume(viewer->buffer.size());
      viewers.push_back(std::move(viewer));
    }
    // A pause before the idle reading, so the growth per viewer covers the connections once they
    // are idle.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long rss_idle = rss_kb(server.pid);

    Run run;
    // rate × 2 s: 30 msg/s gives 60 messages.
    run.messages =
        static_cast<std::uint64_t>(rate * std::chrono::duration<double>(LOAD_DURATION).count());
    // messages + 1 slots, because slide numbers start at 1.
    run.sent_at = std::vector<std::atomic<std::int64_t>>(run.messages + 1);
    // 500 viewers × 6,000 messages gives 3,000,000 expected deliveries.
    run.remaining = run.messages * viewer_count;
    // Reserved so push_back does not allocate during the timed phase.
    for (auto& viewer : viewers) viewer->latencies_ns.reserve(run.messages);

    const double server_cpu_before = cpu_seconds(server.pid);
    const double client_cpu_before = own_cpu_seconds();
    const auto started = Clock::now();
    // The coroutines are only queued here; nothing runs until the threads below call io.run.
    for (auto& viewer : viewers) {
      asio::co_spawn(viewer->ws.get_executor(), read_loop(*viewer, run), asio::detached);
    }
    // The sender runs on viewers[0]'s strand, so its writes and that viewer's reads on one stream
    // are never concurrent.
    asio::co_spawn(viewers[0]->ws.get_executor(), send_loop(*viewers[0], run, rate),
                   asio::detached);
    std::vector<std::thread> threads;
    // Keeps io.run from returning while no handler is queued; released only after the server is
    // stopped.
    auto work = asio::make_work_guard(io);
    for (unsigned i = 0; i < CLIENT_THREADS; ++i) threads.emplace_back([&io] { io.run(); });

    // The peak is sampled every 20 ms, so shorter peaks may be missed.
    long rss_peak = rss_idle;
    const auto deadline = started + LOAD_DURATION + DRAIN_LIMIT;
    // Waits until every delivery has been recorded, the deadline passes, or every viewer's loop
    // has ended.
    while (run.remaining.load() > 0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      rss_peak = std::max(rss_peak, rss_kb(server.pid));
      // A viewer whose connection ended owes nothing more.
      if (std::all_of(viewers.begin(), viewers.end(), [](const auto& v) { return v->done.load(); }))
        break;
    }
    const auto finished = Clock::now();
    const double wall = std::chrono::duration<double>(finished - started).count();
    // CPU deltas over the same wall interval give cores busy: 1.5 s of CPU over 2.5 s of wall
    // gives 0.6.
    const double server_cpu = cpu_seconds(server.pid) - server_cpu_before;
    const double client_cpu = own_cpu_seconds() - client_cpu_before;

    // Must come before the join: viewers that missed the last slide are still in a read, which
    // ends only when the server closes their connections; then io.run can return once work is
    // reset.
    stop_server_process(server);  // the viewers' reads end with the connections
    work.reset();
    for (auto& thread : threads) thread.join();

    std::vector<std::int64_t> latencies;
    std::uint64_t received = 0;
    std::uint64_t out_of_order = 0;
    for (auto& viewer : viewers) {
      latencies.insert(latencies.end(), viewer->latencies_ns.begin(), viewer->latencies_ns.end());
      received += viewer->received;
      out_of_order += viewer->out_of_order;
    }
    const std::uint64_t expected = run.messages * viewer_count;
    // Manual time: the wall time from the first spawn to the end of the wait, drain included.
    state.SetIterationTime(wall);
    state.counters["p50_us"] = percentile(latencies, 0.50);
    state.counters["p99_us"] = percentile(latencies, 0.99);
    // A fraction of 1.0 gives the largest latency.
    state.counters["max_us"] = percentile(latencies, 1.0);
    // Deliveries never recorded, including those owed to viewers whose connections ended early.
    state.counters["lost"] = static_cast<double>(expected - received);
    state.counters["out_of_order"] = static_cast<double>(out_of_order);
    state.counters["deliveries_per_s"] = static_cast<double>(received) / wall;
    // Idle growth over the viewers: 20,000 kB more with 500 viewers gives 40 kB each.
    state.counters["idle_rss_per_viewer_kb"] =
        static_cast<double>(rss_idle - rss_before) / static_cast<double>(viewer_count);
    state.counters["server_rss_mb"] = static_cast<double>(rss_peak) / 1024.0;
    state.counters["server_cpu"] = server_cpu / wall;
    state.counters["client_cpu"] = client_cpu / wall;
    state.counters["client_threads"] = CLIENT_THREADS;
    state.counters["send_late_max_us"] = static_cast<double>(run.send_late_max_ns) / 1000.0;
  }
}

// 4 viewer counts × 3 rates give 12 runs, one iteration each, timed by SetIterationTime.
BENCHMARK(BM_Fanout)
    ->ArgNames({"viewers", "msg_per_s"})
    ->ArgsProduct({{1, 10, 100, 500}, {30, 300, 3000}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
