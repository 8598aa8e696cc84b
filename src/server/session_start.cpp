#include "server/session_start.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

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

Result<Tcp::acceptor> bind_loopback(asio::io_context& io, std::uint16_t port) {
  Tcp::acceptor acceptor(io);
  const Tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  boost::system::error_code error;
  // Close-on-exec from its creation: WebKit starts its web processes (the audience window's, for
  // one, while a presentation runs) with the program's open descriptors, and a listener held by
  // one of them would keep the port taken, and take connections nobody answers, after the server
  // has closed it.
  const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (descriptor < 0) {
    return fail(system_error_text(errno));
  }
  acceptor.assign(endpoint.protocol(), descriptor, error);
  if (error) {
    ::close(descriptor);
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
    return fail(error_text(error));
  }
  return acceptor;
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
  const auto local = acceptor->local_endpoint(address_error);
  const std::uint16_t reported = address_error ? wanted : local.port();

  auto task = start_http_server(std::move(*acceptor), std::move(router));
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
