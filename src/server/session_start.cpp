#include "server/session_start.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "deck/parser.hpp"
#include "lib/file_io.hpp"
#include "server/routes/http_listener.hpp"
#include "server/routes/server.hpp"

namespace tessavaron::server {
namespace {

namespace asio = boost::asio;
using Tcp = asio::ip::tcp;

// Aborting is asynchronous: the old listener may still hold its port for a moment, in which case
// the new server falls back to a free port.
void abort_running_server(ServerState& state) {
  auto previous =
      state.with_server_task([](std::unique_ptr<ServerTask>& task) { return std::move(task); });
  if (previous) {
    previous->abort();
  }
}

std::string error_text(const boost::system::error_code& error) {
  if (error.category() == boost::system::system_category()) {
    return system_error_text(error.value());
  }
  return error.message();
}

// One listener on `address`; the failure as the system's code, its text made by error_text.
std::optional<Tcp::acceptor> bind_listener(asio::io_context& io, const asio::ip::address& address,
                                           std::uint16_t port, boost::system::error_code& error) {
  Tcp::acceptor acceptor(io);
  const Tcp::endpoint endpoint(address, port);
  // Close-on-exec from its creation: WebKit starts its web processes (the audience window's, for
  // one, while a presentation runs) with the program's open descriptors, and a listener held by
  // one of them would keep the port taken, and take connections nobody answers, after the server
  // has closed it.
  const int descriptor =
      ::socket(address.is_v4() ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (descriptor < 0) {
    error = boost::system::error_code(errno, boost::system::system_category());
    return std::nullopt;
  }
  acceptor.assign(endpoint.protocol(), descriptor, error);
  if (error) {
    ::close(descriptor);
  }
  if (!error && address.is_v6()) {
    acceptor.set_option(asio::ip::v6_only(true), error);
  }
  // Lets a restarted presentation take its port back while old connections are in TIME_WAIT; a
  // port that another listener holds still fails to bind.
  if (!error) {
    acceptor.set_option(Tcp::acceptor::reuse_address(true), error);
  }
  if (!error) {
    acceptor.bind(endpoint, error);
  }
  if (!error) {
    acceptor.listen(asio::socket_base::max_listen_connections, error);
  }
  if (error) {
    return std::nullopt;
  }
  return acceptor;
}

// The machine has no ::1 (IPv6 turned off, or no loopback address for it).
bool is_missing_address(const boost::system::error_code& error) {
  return error == asio::error::address_family_not_supported ||
         error == boost::system::error_code(EADDRNOTAVAIL, boost::system::system_category());
}

// How many free ports of 127.0.0.1 are tried for one that ::1 has free too.
constexpr int FREE_PORT_TRIES = 16;

// Listeners on 127.0.0.1 and ::1 at one port, so that "localhost" reaches this server whichever
// of the two a client resolves it to: a listener of another program on the other address would
// otherwise be answering in its place. A port counts as free only where both addresses have it
// free; port 0 takes one that both have free. Where the machine has no ::1, 127.0.0.1 alone.
Result<std::vector<Tcp::acceptor>> bind_loopback(asio::io_context& io, std::uint16_t port) {
  boost::system::error_code error;
  const int tries = port == 0 ? FREE_PORT_TRIES : 1;
  for (int attempt = 0; attempt < tries; ++attempt) {
    auto v4 = bind_listener(io, asio::ip::address_v4::loopback(), port, error);
    if (!v4) {
      return fail(error_text(error));
    }
    boost::system::error_code address_error;
    const std::uint16_t bound = v4->local_endpoint(address_error).port();
    if (address_error) {
      return fail(error_text(address_error));
    }
    std::vector<Tcp::acceptor> listeners;
    auto v6 = bind_listener(io, asio::ip::address_v6::loopback(), bound, error);
    if (!v6 && !is_missing_address(error)) {
      continue;  // ::1 has the port taken; with port 0, try another
    }
    listeners.push_back(std::move(*v4));
    if (v6) {
      listeners.push_back(std::move(*v6));
    }
    return listeners;
  }
  return fail(error_text(error));
}

Result<std::string> read_deck_text(const std::string& file_path) {
  std::error_code status_error;
  const auto status = std::filesystem::status(file_path, status_error);
  if (status_error || !std::filesystem::exists(status)) {
    return fail("File not found: " + file_path);
  }
  auto text = read_text_file(file_path);
  if (!text) {
    return fail("Failed to read file: " + text.error());
  }
  return std::move(text).value();
}

}  // namespace

json::OrderedJson to_json(const StartResult& result) {
  json::OrderedJson object = json::OrderedJson::object();
  object["port"] = result.port;
  object["slide_count"] = result.slide_count;
  return object;
}

Result<StartResult> start_presentation(const std::shared_ptr<ServerState>& state,
                                       const std::shared_ptr<AppHandle>& app,
                                       const std::shared_ptr<Runtime>& runtime,
                                       const std::string& file_path,
                                       std::optional<std::uint16_t> port) {
  // From here on the previous server accepts no connection, whatever follows.
  abort_running_server(*state);

  auto text = TRY(read_deck_text(file_path));
  const deck::DeckFormat format = deck::detect_format(text);
  if (format == deck::DeckFormat::Unknown) {
    return fail("This HTML file is not a supported slide format.");
  }
  auto parsed =
      std::make_shared<const deck::ParsedPresentation>(deck::parse_presentation(text, format));
  if (parsed->slide_list.empty()) {
    return fail("No slides found in presentation.");
  }
  const std::size_t slide_count = parsed->slide_list.size();
  auto html = std::make_shared<const std::string>(std::move(text));

  // The wake-ups (which write to viewers' sockets) run once the lock is released.
  state->with_session([&](SessionState& session) {
    // Viewers of the previous deck reload before anything of the new one reaches them.
    auto wakeups = session.tx->publish(std::string(R"({"type":"reload"})"));
    session.file_path = file_path;
    session.current_slide = 0;
    session.slide_count = slide_count;
    session.parsed = parsed;
    session.html = html;
    session.app_handle = app;
    session.audience_viewport.reset();
    return wakeups;
  });

  if (!runtime) {
    return fail("Failed to bind to any port: no runtime to serve on");
  }
  auto router = build_router(state, runtime);

  const std::uint16_t wanted = port.value_or(DEFAULT_PORT);
  auto acceptor = bind_loopback(runtime->io(), wanted);
  if (!acceptor) {
    acceptor = bind_loopback(runtime->io(), 0);
  }
  if (!acceptor) {
    return fail("Failed to bind to any port: " + acceptor.error());
  }

  boost::system::error_code address_error;
  const auto local = acceptor->front().local_endpoint(address_error);
  const std::uint16_t reported = address_error ? wanted : local.port();

  auto task = start_http_server(std::move(*acceptor), router, *state);
  // Another start that ran at the same time may have stored its server first; only the later
  // one keeps running.
  auto replaced = state->with_server_task(
      [&](std::unique_ptr<ServerTask>& stored) { return std::exchange(stored, std::move(task)); });
  if (replaced) {
    replaced->abort();
  }
  return StartResult{reported, slide_count};
}

void stop_presentation(ServerState& state) {
  abort_running_server(state);
  state.with_session([](SessionState& session) {
    session.file_path.reset();
    session.parsed.reset();
    session.html.reset();
    session.current_slide = 0;
    session.slide_count = 0;
  });
}

}  // namespace tessavaron::server
