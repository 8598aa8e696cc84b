// The session commands through the real command bridge, with the real server on loopback, real
// WebSocket viewers and a fake window system.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/command_bridge.hpp"
#include "lib/runtime.hpp"
#include "program/commands.hpp"
#include "server/audience_window.hpp"
#include "server/routes/server.hpp"
#include "server/routes/ws_messages.hpp"
#include "server/session_messages.hpp"
#include "server/session_start.hpp"
#include "server/state.hpp"
#include "support/command_call.hpp"
#include "support/fake_app_handle.hpp"
#include "support/http_client.hpp"
#include "support/named_pipe.hpp"
#include "support/temp_home.hpp"
#include "support/wait.hpp"
#include "support/ws_client.hpp"

namespace tessavaron::server {
namespace {

namespace asio = boost::asio;
using Tcp = asio::ip::tcp;
using tessavaron::testing::FakeAppHandle;
using tessavaron::testing::TempDir;
using tessavaron::testing::WsClient;
using namespace std::chrono_literals;

std::string deck_with_slides(int count, const std::string& word = "Slide") {
  std::string html =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta name=\"generator\" content=\"tessavaron 1.0\">\n"
      "<style>.slide { color: red; }</style>\n</head>\n<body>\n";
  for (int i = 0; i < count; ++i) {
    html += "<div class=\"slide\"><h1>" + word + " " + std::to_string(i) + "</h1></div>\n";
  }
  return html + "</body>\n</html>\n";
}

bool accepts_connections(std::uint16_t port, const char* address = "127.0.0.1") {
  asio::io_context io;
  Tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect({asio::ip::make_address(address), port}, error);
  return !error;
}

// Holds a loopback port, as another program would.
struct HeldPort {
  asio::io_context io;
  Tcp::acceptor acceptor{io};
  bool held = false;
  explicit HeldPort(std::uint16_t port, const char* address = "127.0.0.1") {
    const Tcp::endpoint endpoint(asio::ip::make_address(address), port);
    boost::system::error_code error;
    acceptor.open(endpoint.protocol(), error);
    if (!error && endpoint.address().is_v6()) {
      acceptor.set_option(asio::ip::v6_only(true), error);
    }
    if (!error) {
      acceptor.bind(endpoint, error);
    }
    if (!error) {
      acceptor.listen(16, error);
    }
    held = !error;
  }
};

std::uint16_t free_port() {
  HeldPort probe(0);
  return probe.acceptor.local_endpoint().port();
}

class SessionCommands : public ::testing::Test {
 protected:
  SessionCommands()
      : state_(ServerState::create()),
        app_(std::make_shared<FakeAppHandle>()),
        runtime_(Runtime::create(4, 8)),
        commands_(program::program_commands(state_)) {
    share_fanout(*state_, runtime_);
    deck_ = (decks_.path() / "three.html").string();
    tessavaron::testing::write_file(deck_, deck_with_slides(3));
  }
  ~SessionCommands() override {
    state_->with_server_task([](std::unique_ptr<ServerTask>& task) { task.reset(); });
    // A command's task lets go of its copy of the runtime only after it has replied. The last
    // reference must be this one: a runtime destroyed on one of its own pool threads would join
    // that very thread.
    EXPECT_TRUE(tessavaron::testing::eventually([&] { return runtime_.use_count() == 1; }))
        << "a command's task kept the runtime";
    runtime_.reset();
  }

  CommandReply call(std::string_view name, const json::Json& arguments = json::Json::object()) {
    auto promise = std::make_shared<std::promise<CommandReply>>();
    auto reply = promise->get_future();
    commands_.dispatch(name, arguments, CommandContext{app_, runtime_},
                       [promise](CommandReply r) { promise->set_value(std::move(r)); });
    if (reply.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << name << " did not answer";
      return {};
    }
    return reply.get();
  }
  // The reply's JSON text, or the error text between quotes with a leading "error: ".
  std::string answer(std::string_view name, const json::Json& arguments = json::Json::object()) {
    const CommandReply reply = call(name, arguments);
    return reply.ok ? reply.json : "error: " + reply.json;
  }
  static std::string error(const std::string& text) {
    return "error: " + json::write_compact(json::Json(text));
  }
  // Starts on a free port and answers the port.
  std::uint16_t start(const std::string& path) {
    const CommandReply reply = call("start_presentation", {{"filePath", path}, {"port", 0}});
    EXPECT_TRUE(reply.ok) << reply.json;
    if (!reply.ok) {
      return 0;
    }
    return json::Json::parse(reply.json).at("port").get<std::uint16_t>();
  }
  SessionState session() {
    return state_->with_session([](const SessionState& s) { return s; });
  }

  TempDir decks_;
  std::string deck_;
  std::shared_ptr<ServerState> state_;
  std::shared_ptr<FakeAppHandle> app_;
  std::shared_ptr<Runtime> runtime_;
  // The program's own list, over this test's session.
  CommandRegistry commands_;
};

TEST_F(SessionCommands, RightAfterStartUpTheStateIsZero) {
  EXPECT_EQ(answer("get_presentation_state"), R"({"current_slide":0,"slide_count":0})");
}

TEST_F(SessionCommands, StartStoresTheDeckAndServesItOnLoopbackOnly) {
  state_->with_session([](SessionState& s) { s.audience_viewport = std::make_pair(1u, 2u); });
  const CommandReply reply = call("start_presentation", {{"filePath", deck_}, {"port", 0}});
  ASSERT_TRUE(reply.ok) << reply.json;
  const auto result = json::Json::parse(reply.json);
  const auto port = result.at("port").get<std::uint16_t>();
  EXPECT_NE(port, 0);
  EXPECT_EQ(reply.json, R"({"port":)" + std::to_string(port) + R"(,"slide_count":3})");

  const SessionState s = session();
  EXPECT_EQ(s.file_path, deck_);
  ASSERT_TRUE(s.html && s.parsed);
  EXPECT_EQ(*s.html, deck_with_slides(3));
  EXPECT_EQ(s.parsed->slide_list.size(), 3u);
  EXPECT_EQ(s.current_slide, 0u);
  EXPECT_EQ(s.slide_count, 3u);
  EXPECT_EQ(s.app_handle, app_);
  EXPECT_FALSE(s.audience_viewport);

  const auto page = tessavaron::testing::http_get(port, "/");
  EXPECT_EQ(page.status, 200u);
  EXPECT_NE(page.body.find("<h1>Slide 2</h1>"), std::string::npos);
  EXPECT_TRUE(accepts_connections(port, "127.0.0.1"));
  EXPECT_FALSE(accepts_connections(port, "127.0.0.2"));
}

TEST_F(SessionCommands, StartBindsTheGivenPortElseTheDefaultElseAnyFreePort) {
  const std::uint16_t wanted = free_port();
  EXPECT_EQ(answer("start_presentation", {{"filePath", deck_}, {"port", wanted}}),
            R"({"port":)" + std::to_string(wanted) + R"(,"slide_count":3})");

  // The port is held by another program: the server takes a free one and is reachable there.
  HeldPort other(0);
  ASSERT_TRUE(other.held);
  const std::uint16_t taken = other.acceptor.local_endpoint().port();
  const auto moved =
      json::Json::parse(answer("start_presentation", {{"filePath", deck_}, {"port", taken}}));
  const auto port = moved.at("port").get<std::uint16_t>();
  EXPECT_NE(port, taken);
  EXPECT_NE(port, 0);
  EXPECT_EQ(tessavaron::testing::http_get(port, "/audience").status, 200u);

  // Without a port: 9527 when nothing else holds it. Other test programs may hold it; then a
  // different port is the right answer.
  const auto by_default = json::Json::parse(answer("start_presentation", {{"filePath", deck_}}));
  const auto default_port = by_default.at("port").get<std::uint16_t>();
  if (default_port != DEFAULT_PORT) {
    HeldPort probe(DEFAULT_PORT);
    EXPECT_FALSE(probe.held) << "9527 was free, yet the server took " << default_port;
  }
  EXPECT_EQ(tessavaron::testing::http_get(default_port, "/audience").status, 200u);
}

// Every address the program makes names "localhost", and resolvers answer it with ::1 before
// 127.0.0.1 (GLib's does, so the audience window does): whatever listens on [::1] at the port is
// what the windows reach. A program that took [::1]:P before the presentation started must not
// get its audience.
TEST_F(SessionCommands, LocalhostReachesTheServerThoughAnotherProgramHeldIpv6LoopbackFirst) {
  const std::uint16_t wanted = free_port();
  HeldPort impostor(wanted, "::1");
  if (!impostor.held) {
    GTEST_SKIP() << "this machine has no ::1 to listen on";
  }
  const auto started =
      json::Json::parse(answer("start_presentation", {{"filePath", deck_}, {"port", wanted}}));
  const auto port = started.at("port").get<std::uint16_t>();
  ASSERT_NE(port, 0);

  // Both loopback addresses, and every address the system's resolver gives for "localhost".
  std::set<std::string> addresses = {"127.0.0.1", "::1"};
  asio::io_context io;
  boost::system::error_code resolve_error;
  for (const auto& entry :
       Tcp::resolver(io).resolve("localhost", std::to_string(port), resolve_error)) {
    addresses.insert(entry.endpoint().address().to_string());
  }
  for (const auto& address : addresses) {
    tessavaron::testing::HttpClient client(port, address);
    tessavaron::testing::HttpReply page;
    try {
      page = client.get("/", {{"Host", "localhost:" + std::to_string(port)}});
    } catch (const std::exception& failure) {
      ADD_FAILURE() << address << " port " << port << ": " << failure.what();
      continue;
    }
    EXPECT_EQ(page.status, 200u) << address;
    EXPECT_NE(page.body.find("<h1>Slide 2</h1>"), std::string::npos) << address;
  }

  // Without a port given, the default or any other port: both addresses serve it too.
  stop_presentation(*state_);
  const std::uint16_t any = start(deck_);
  EXPECT_TRUE(accepts_connections(any, "127.0.0.1"));
  EXPECT_TRUE(accepts_connections(any, "::1"));
}

// Runs the program to its end and answers what it printed (trailing line ends dropped), or none
// when it could not be started or did not exit with 0. `as_nobody`: as user and group 65534.
std::optional<std::string> run_program(std::vector<std::string> args, bool as_nobody) {
  if (as_nobody) {
    args.insert(args.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) {
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string printed;
  std::array<char, 256> buffer{};
  for (ssize_t n = 0; spawned == 0 && (n = ::read(out[0], buffer.data(), buffer.size())) > 0;) {
    printed.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  while (!printed.empty() && printed.back() == '\n') {
    printed.pop_back();
  }
  return printed;
}

// A client that sends one request for the deck page to the server at `address` and prints what
// came back before the connection ended: "answer:" and the status line, or "closed".
std::optional<std::string> run_client(bool as_nobody, const std::string& address,
                                      std::uint16_t port) {
  static const char* const script = R"(
import socket, sys
family = socket.AF_INET6 if ":" in sys.argv[1] else socket.AF_INET
s = socket.socket(family, socket.SOCK_STREAM)
s.settimeout(5)
s.connect((sys.argv[1], int(sys.argv[2])))
data = b""
try:
    s.sendall(b"GET / HTTP/1.1\r\nHost: localhost:" + sys.argv[2].encode() +
              b"\r\nConnection: close\r\n\r\n")
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
except socket.timeout:
    print("timeout")
    sys.exit(0)
except OSError:
    data = b""
print("answer:" + data.split(b"\r\n")[0].decode() if data else "closed")
)";
  return run_program({"/usr/bin/python3", "-c", script, address, std::to_string(port)}, as_nobody);
}

// Any user of the machine can reach a loopback port. Another user's client must get nothing of
// the presentation (not the deck, not the files beside it, not the viewer socket): its connection
// is closed unanswered, while the presenter's own clients are served as before.
TEST_F(SessionCommands, OnlyTheProgramsOwnUserIsServed) {
  const std::uint16_t port = start(deck_);
  ASSERT_NE(port, 0);
  const auto own = run_client(false, "127.0.0.1", port);
  if (!own) {
    GTEST_SKIP() << "no /usr/bin/python3 to run a client with";
  }
  EXPECT_EQ(*own, "answer:HTTP/1.1 200 OK");
  if (::geteuid() == 65534 ||
      run_program({"/usr/bin/python3", "-c", "import os; print(os.geteuid())"}, true) != "65534") {
    GTEST_SKIP() << "this machine cannot run a client as another user (setpriv as root needed)";
  }
  std::vector<std::string> addresses = {"127.0.0.1"};
  if (accepts_connections(port, "::1")) {
    addresses.emplace_back("::1");
    // An IPv6 socket's client of the IPv4 listener.
    addresses.emplace_back("::ffff:127.0.0.1");
  }
  for (const auto& address : addresses) {
    EXPECT_EQ(run_client(true, address, port), "closed") << address;
    EXPECT_EQ(run_client(false, address, port), "answer:HTTP/1.1 200 OK") << address;
  }
  // The other user's attempts changed nothing: the viewer socket works for the presenter.
  auto viewer = WsClient::connect(port);
  ASSERT_TRUE(viewer.ok()) << viewer.error();
  EXPECT_EQ((*viewer)->receive(), R"({"type":"navigate","slide":0})");
}

TEST_F(SessionCommands, StartFailuresAnswerTheirTextsAndLeaveThePreviousDeckWithoutServer) {
  const std::uint16_t first = start(deck_);
  ASSERT_NE(first, 0);
  ASSERT_TRUE(accepts_connections(first));
  ASSERT_EQ(answer("navigate_slide", {{"index", 2}}), "null");

  const auto folder = decks_.path() / "folder.html";
  std::filesystem::create_directories(folder);
  const auto latin1 = decks_.path() / "latin1.html";
  tessavaron::testing::write_file(latin1, "<div class=\"slide\">caf\xe9</div>");
  const auto plain = decks_.path() / "plain.html";
  tessavaron::testing::write_file(plain, "<html><body><p>No slides here</p></body></html>");
  const auto empty_native = decks_.path() / "empty.html";
  tessavaron::testing::write_file(empty_native,
                                  "<meta name=\"generator\" content=\"tessavaron\"><p>none</p>");
  const auto missing = (decks_.path() / "gone" / "deck.html").string();

  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {missing, error("File not found: " + missing)},
      {"", error("File not found: ")},
      {folder.string(), error("Failed to read file: Is a directory (os error 21)")},
      {latin1.string(), error("Failed to read file: stream did not contain valid UTF-8")},
      {plain.string(), error("This HTML file is not a supported slide format.")},
      {empty_native.string(), error("No slides found in presentation.")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answer("start_presentation", {{"filePath", c.path}, {"port", 0}}), c.expected)
        << c.path;
  }
  EXPECT_FALSE(accepts_connections(first));
  EXPECT_EQ(answer("get_presentation_state"), R"({"current_slide":2,"slide_count":3})");
  EXPECT_EQ(session().file_path, deck_);
}

TEST_F(SessionCommands, TheBridgeRejectsBadArgumentsBeforeTheRunningServerIsTouched) {
  const std::uint16_t port = start(deck_);
  ASSERT_NE(port, 0);
  EXPECT_EQ(answer("start_presentation", {{"filePath", deck_}, {"port", 70000}}),
            error("invalid args `port` for command `start_presentation`: invalid value: integer "
                  "`70000`, expected u16"));
  EXPECT_EQ(answer("start_presentation", {{"port", 0}}),
            error("invalid args `filePath` for command `start_presentation`: command "
                  "start_presentation missing required key filePath"));
  EXPECT_EQ(tessavaron::testing::http_get(port, "/").status, 200u);

  EXPECT_EQ(answer("navigate_slide", {{"index", -1}}),
            error("invalid args `index` for command `navigate_slide`: invalid value: integer `-1`, "
                  "expected u64"));
  EXPECT_EQ(answer("open_audience_window", {{"port", 65536}}),
            error("invalid args `port` for command `open_audience_window`: invalid value: integer "
                  "`65536`, expected u16"));
  EXPECT_EQ(answer("broadcast_cursor", {{"x", 0.5}, {"y", 0.5}}),
            error("invalid args `visible` for command `broadcast_cursor`: command broadcast_cursor "
                  "missing required key visible"));
  EXPECT_EQ(answer("get_presentation_state"), R"({"current_slide":0,"slide_count":3})");
}

TEST_F(SessionCommands, ARestartSendsReloadToConnectedViewersBeforeTheNewDeckIsServed) {
  const std::uint16_t first = start(deck_);
  auto viewer = WsClient::connect(first);
  ASSERT_TRUE(viewer.ok()) << viewer.error();
  auto& v = **viewer;
  EXPECT_EQ(v.receive(), R"({"type":"navigate","slide":0})");
  // An HTTP connection kept open by a page.
  tessavaron::testing::HttpClient page(first);
  EXPECT_EQ(page.get("/").status, 200u);

  const auto other = decks_.path() / "five.html";
  tessavaron::testing::write_file(other, deck_with_slides(5, "Other"));
  const std::uint16_t second = start(other.string());
  ASSERT_NE(second, 0);
  EXPECT_EQ(v.receive(), R"({"type":"reload"})");
  EXPECT_FALSE(accepts_connections(first));

  // The old connections keep running and serve whatever the session holds now.
  const auto served = page.get("/");
  EXPECT_NE(served.body.find("<h1>Other 4</h1>"), std::string::npos);
  EXPECT_EQ(answer("navigate_slide", {{"index", 1}}), "null");
  EXPECT_EQ(v.receive(), R"({"type":"navigate","slide":1})");

  // The viewer's reconnection lands on the new server, on the current slide.
  auto again = WsClient::connect(second);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ((*again)->receive(), R"({"type":"navigate","slide":1})");
}

// The inodes of the loopback TCP sockets whose local port is `port` (listening or connected), from
// /proc/net/tcp and /proc/net/tcp6: the server's own ends.
std::set<std::string> sockets_on_port(std::uint16_t port) {
  std::set<std::string> inodes;
  for (const char* file : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream table(file);
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot;
      std::string local;
      std::string remote;
      std::string state;
      std::string skip;
      std::string inode;
      fields >> slot >> local >> remote >> state;
      // tx_queue:rx_queue, tr:tm->when, retrnsmt, uid, timeout, then the inode.
      for (int i = 0; i < 5; ++i) {
        fields >> skip;
      }
      fields >> inode;
      const auto colon = local.find(':');
      if (colon != std::string::npos && std::stoul(local.substr(colon + 1), nullptr, 16) == port) {
        inodes.insert(inode);
      }
    }
  }
  return inodes;
}

// The socket inodes a process holds open.
std::set<std::string> sockets_held_by(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code link_error;
    const std::string target = std::filesystem::read_symlink(entry.path(), link_error).string();
    if (target.starts_with("socket:[") && target.ends_with("]")) {
      inodes.insert(target.substr(8, target.size() - 9));
    }
  }
  return inodes;
}

// The web views' processes are started with the program's open descriptors (WebKit starts them
// that way), often while a presentation runs: the audience window's, for one. A listener or a
// connection of the server held by such a process outlived the server's end of it: the port
// stayed taken, so the next start moved to another one, and viewers reloading on the old address
// reached a listener that nobody answered.
TEST_F(SessionCommands, AProgramStartedMeanwhileHoldsNoSocketOfTheServerAndARestartKeepsThePort) {
  const std::uint16_t port = start(deck_);
  ASSERT_NE(port, 0);
  auto viewer = WsClient::connect(port);
  ASSERT_TRUE(viewer.ok()) << viewer.error();
  EXPECT_EQ((*viewer)->receive(), R"({"type":"navigate","slide":0})");
  tessavaron::testing::HttpClient page(port);
  EXPECT_EQ(page.get("/").status, 200u);

  // A process that keeps every descriptor it is given.
  std::string program = "/bin/sleep";
  std::string seconds = "30";
  std::vector<char*> argv = {program.data(), seconds.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  const std::set<std::string> server_sockets = sockets_on_port(port);
  const std::set<std::string> held = sockets_held_by(child);
  std::vector<std::string> leaked;
  std::set_intersection(server_sockets.begin(), server_sockets.end(), held.begin(), held.end(),
                        std::back_inserter(leaked));
  // The listeners (one where the machine has no ::1) and the two connections they accepted.
  EXPECT_GE(server_sockets.size(), 3u);
  EXPECT_TRUE(leaked.empty()) << leaked.size() << " of the server's sockets in the child";

  const CommandReply again = call("start_presentation", {{"filePath", deck_}, {"port", port}});
  ASSERT_TRUE(again.ok) << again.json;
  EXPECT_EQ(json::Json::parse(again.json).at("port").get<std::uint16_t>(), port);
  EXPECT_EQ((*viewer)->receive(), R"({"type":"reload"})");
  EXPECT_EQ(tessavaron::testing::http_get(port, "/audience").status, 200u);

  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
}

TEST_F(SessionCommands, ViewerSocketsFromForeignPagesAreRefused) {
  const std::uint16_t port = start(deck_);
  for (const char* origin :
       {"http://evil.example", "https://localhost:1234", "http://localhost", "null"}) {
    tessavaron::testing::WsConnectOptions options;
    options.origin = origin;
    auto refused = WsClient::connect(port, options);
    ASSERT_FALSE(refused.ok()) << origin;
    EXPECT_EQ(refused.error(), "refused with status 403") << origin;
  }
  tessavaron::testing::WsConnectOptions local;
  local.origin = "http://localhost:" + std::to_string(port);
  auto admitted = WsClient::connect(port, local);
  ASSERT_TRUE(admitted.ok()) << admitted.error();
  EXPECT_EQ((*admitted)->receive(), R"({"type":"navigate","slide":0})");
  EXPECT_EQ(state_->channel()->receiver_count(), 1u);
}

TEST_F(SessionCommands, StopClearsTheDeckKeepsViewersAndTheNextStartReloadsThem) {
  const std::uint16_t port = start(deck_);
  auto viewer = WsClient::connect(port);
  ASSERT_TRUE(viewer.ok()) << viewer.error();
  auto& v = **viewer;
  ASSERT_TRUE(v.receive());
  tessavaron::testing::HttpClient page(port);
  EXPECT_EQ(page.get("/").status, 200u);
  state_->with_session([](SessionState& s) { s.audience_viewport = std::make_pair(5u, 6u); });

  EXPECT_EQ(answer("stop_presentation"), "null");
  EXPECT_EQ(answer("stop_presentation"), "null");
  EXPECT_EQ(answer("get_presentation_state"), R"({"current_slide":0,"slide_count":0})");
  const SessionState s = session();
  EXPECT_FALSE(s.file_path || s.html || s.parsed);
  EXPECT_EQ(s.app_handle, app_);
  EXPECT_EQ(s.audience_viewport, std::make_pair(5u, 6u));
  EXPECT_FALSE(accepts_connections(port));

  const auto after = page.get("/");
  EXPECT_EQ(after.status, 404u);
  EXPECT_EQ(after.body, "No presentation loaded");
  EXPECT_EQ(v.receive(200ms), std::nullopt);
  EXPECT_FALSE(v.closed());

  ASSERT_NE(start(deck_), 0);
  EXPECT_EQ(v.receive(), R"({"type":"reload"})");
}

// Whatever a deck's scripts left in the audience page goes with the presentation: the page is
// loaded afresh for every deck started, on the address of the server that has just started (the
// port can differ from one start to the next), after what earlier decks left in the engine is
// gone; it is emptied when one stops or a start fails, and left alone by a call the bridge
// rejects.
TEST_F(SessionCommands, EveryStartAndStopRenewsTheAudiencePage) {
  const auto audience = [](std::uint16_t port) {
    return "audience: http://localhost:" + std::to_string(port) + "/audience";
  };
  const std::uint16_t first = start(deck_);
  ASSERT_NE(first, 0);
  std::vector<std::string> expected{"site data forgotten", audience(first)};
  EXPECT_EQ(app_->page_changes(), expected);
  EXPECT_EQ(answer("stop_presentation"), "null");
  expected.emplace_back("audience: empty");
  EXPECT_EQ(app_->page_changes(), expected);

  // The first port stays taken: the next start lands elsewhere, and the window follows it.
  const HeldPort holder(first);
  ASSERT_TRUE(holder.held);
  const CommandReply moved =
      call("start_presentation", {{"filePath", deck_}, {"port", static_cast<int>(first)}});
  ASSERT_TRUE(moved.ok) << moved.json;
  const auto second = json::Json::parse(moved.json).at("port").get<std::uint16_t>();
  EXPECT_NE(second, first);
  expected.insert(expected.end(), {"site data forgotten", audience(second)});
  EXPECT_EQ(app_->page_changes(), expected);

  EXPECT_EQ(answer("start_presentation", {{"filePath", (decks_.path() / "none.html").string()}}),
            error("File not found: " + (decks_.path() / "none.html").string()));
  expected.emplace_back("audience: empty");
  EXPECT_EQ(app_->page_changes(), expected);
  EXPECT_TRUE(answer("start_presentation", {{"filePath", 7}}).starts_with("error: "));
  EXPECT_EQ(app_->page_changes(), expected);
}

TEST_F(SessionCommands, BroadcastsReachViewersInTheirExactForms) {
  const std::uint16_t port = start(deck_);
  auto viewer = WsClient::connect(port);
  ASSERT_TRUE(viewer.ok()) << viewer.error();
  auto& v = **viewer;
  ASSERT_TRUE(v.receive());

  EXPECT_EQ(answer("navigate_slide", {{"index", 99}}), "null");
  EXPECT_EQ(v.receive(), R"({"type":"navigate","slide":99})");
  EXPECT_EQ(answer("get_presentation_state"), R"({"current_slide":99,"slide_count":3})");

  const std::string zoom = R"({"type": "zoom", "x": 0.5})";
  EXPECT_EQ(answer("broadcast_draw", {{"msg", zoom}}), "null");
  EXPECT_EQ(v.receive(), zoom);
  const std::string draw = "{\"type\":\"draw\",\"action\":\"move\",\"x\":0.5,\"y\":0.25}\n";
  EXPECT_EQ(answer("broadcast_draw", {{"msg", draw}}), "null");
  EXPECT_EQ(v.receive(), draw);

  EXPECT_EQ(answer("broadcast_cursor", {{"x", 0.25}, {"y", 0.75}, {"visible", true}}), "null");
  EXPECT_EQ(v.receive(), R"({"type":"cursor","x":0.25,"y":0.75,"visible":true})");
  EXPECT_EQ(answer("broadcast_cursor", {{"x", 0.25}, {"y", 0.75}, {"visible", false}}), "null");
  EXPECT_EQ(v.receive(), R"({"type":"cursor","visible":false})");
}

TEST(CursorText, WritesTheShortestRoundTripNumbersWithoutExponent) {
  struct Case {
    double x, y;
    bool visible;
    const char* text;
  } cases[] = {
      {0.25, 0.75, true, R"({"type":"cursor","x":0.25,"y":0.75,"visible":true})"},
      {1.0, 0.0, true, R"({"type":"cursor","x":1,"y":0,"visible":true})"},
      {1e-7, -0.5, true, R"({"type":"cursor","x":0.0000001,"y":-0.5,"visible":true})"},
      {0.1 + 0.2, 1e21, true,
       R"({"type":"cursor","x":0.30000000000000004,"y":1000000000000000000000,"visible":true})"},
      {0.25, 0.75, false, R"({"type":"cursor","visible":false})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cursor_text(c.x, c.y, c.visible), c.text);
  }
}

TEST_F(SessionCommands, BroadcastDrawAcceptsOnlyJsonOfTheThreeTypes) {
  struct Case {
    const char* msg;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {R"({"type":"draw"})", nullptr},
      {R"({"type":"spotlight","on":true})", nullptr},
      {R"(  {"x":1,"type":"zoom"}  )", nullptr},
      // The viewers' JSON.parse takes the later of two values, as the strict reader is told to.
      {R"({"type":"draw","x":1,"x":2})", nullptr},
      {"", "Invalid JSON in broadcast_draw"},
      // No viewer's JSON.parse reads a byte-order mark.
      {"\xEF\xBB\xBF{\"type\":\"draw\"}", "Invalid JSON in broadcast_draw"},
      {"{", "Invalid JSON in broadcast_draw"},
      {R"({"type":"draw"} {})", "Invalid JSON in broadcast_draw"},
      {"draw", "Invalid JSON in broadcast_draw"},
      {R"({"type":"Draw"})", "Invalid message type in broadcast_draw"},
      {"[1]", "Invalid message type in broadcast_draw"},
      {R"({"action":"start"})", "Invalid message type in broadcast_draw"},
      {R"({"type":5})", "Invalid message type in broadcast_draw"},
      {R"({"type":"cursor"})", "Invalid message type in broadcast_draw"},
      {R"("draw")", "Invalid message type in broadcast_draw"},
      {"null", "Invalid message type in broadcast_draw"},
  };
  auto listener = state_->channel()->subscribe();
  for (const auto& c : cases) {
    EXPECT_EQ(answer("broadcast_draw", {{"msg", c.msg}}), c.error ? error(c.error) : "null")
        << c.msg;
    auto sent = listener->try_receive();
    if (c.error) {
      EXPECT_TRUE(std::holds_alternative<Empty>(sent)) << c.msg;
    } else {
      ASSERT_TRUE(std::holds_alternative<SharedText>(sent)) << c.msg;
      EXPECT_EQ(*std::get<SharedText>(sent), c.msg);
    }
  }
}

// The page sends its stage messages back to back without waiting for replies; each call's task
// may run on any thread, yet a viewer must see them in the order sent, or a "move" that
// overtakes its "start" loses a stroke segment. Navigates and cursors share the same road.
TEST_F(SessionCommands, PresenterMessagesReachAViewerInTheOrderSentNoneLost) {
  const std::uint16_t port = start(deck_);
  auto viewer = WsClient::connect(port);
  ASSERT_TRUE(viewer.ok()) << viewer.error();
  auto& v = **viewer;
  ASSERT_EQ(v.receive(), R"({"type":"navigate","slide":0})");

  constexpr int DRAWS = 200;
  std::vector<std::string> expected;
  std::vector<std::future<CommandReply>> replies;
  const auto send = [&](std::string_view name, const json::Json& arguments) {
    auto promise = std::make_shared<std::promise<CommandReply>>();
    replies.push_back(promise->get_future());
    commands_.dispatch(name, arguments, CommandContext{app_, runtime_},
                       [promise](CommandReply r) { promise->set_value(std::move(r)); });
  };
  for (int i = 0; i < DRAWS; ++i) {
    const std::string draw = R"({"type":"draw","action":"move","n":)" + std::to_string(i) + "}";
    send("broadcast_draw", {{"msg", draw}});
    expected.push_back(draw);
    if (i % 20 == 19) {
      send("navigate_slide", {{"index", i}});
      expected.push_back(navigate_text(i));
      send("broadcast_cursor", {{"x", 0.5}, {"y", 0.25}, {"visible", true}});
      expected.push_back(cursor_text(0.5, 0.25, true));
    }
  }
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    auto text = v.receive();
    if (!text) {
      break;
    }
    seen.push_back(*text);
  }
  EXPECT_EQ(seen, expected);
  for (auto& reply : replies) {
    ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(reply.get().json, "null");
  }
}

// Blocking work (a dialog's wait, an upload's file steps) must not hold up the presenter's
// messages: with every thread of the blocking pool taken, they still go out.
TEST_F(SessionCommands, PresenterMessagesDoNotWaitBehindBlockingWork) {
  const std::uint16_t port = start(deck_);
  auto viewer = WsClient::connect(port);
  ASSERT_TRUE(viewer.ok()) << viewer.error();
  auto& v = **viewer;
  ASSERT_TRUE(v.receive());

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  for (int i = 0; i < 8; ++i) {
    runtime_->post_blocking([released] { released.wait(); });
  }

  const std::string zoom = R"({"type":"zoom","x":0.5})";
  EXPECT_EQ(answer("broadcast_draw", {{"msg", zoom}}), "null");
  EXPECT_EQ(v.receive(), zoom);
  EXPECT_EQ(answer("navigate_slide", {{"index", 2}}), "null");
  EXPECT_EQ(v.receive(), R"({"type":"navigate","slide":2})");
  release.set_value();
}

TEST_F(SessionCommands, BroadcastingWithNoViewerStillAnswersNull) {
  ASSERT_EQ(state_->channel()->receiver_count(), 0u);
  EXPECT_EQ(answer("navigate_slide", {{"index", 1}}), "null");
  EXPECT_EQ(answer("broadcast_draw", {{"msg", R"({"type":"draw"})"}}), "null");
  EXPECT_EQ(answer("broadcast_cursor", {{"x", 0}, {"y", 0}, {"visible", true}}), "null");
  EXPECT_EQ(answer("get_presentation_state"), R"({"current_slide":1,"slide_count":0})");
}

TEST_F(SessionCommands, OverlappingStartsLeaveExactlyOneServerRunning) {
  constexpr int STARTS = 8;
  std::vector<std::string> paths;
  for (int i = 0; i < STARTS; ++i) {
    paths.push_back((decks_.path() / ("deck" + std::to_string(i) + ".html")).string());
    tessavaron::testing::write_file(paths.back(), deck_with_slides(i + 1, decks_.path().string()));
  }
  std::vector<std::future<CommandReply>> replies;
  replies.reserve(STARTS);
  for (int i = 0; i < STARTS; ++i) {
    replies.push_back(std::async(std::launch::async, [&, i] {
      return call("start_presentation", {{"filePath", paths[i]}, {"port", 0}});
    }));
  }
  std::vector<std::uint16_t> ports;
  for (auto& reply : replies) {
    const CommandReply r = reply.get();
    ASSERT_TRUE(r.ok) << r.json;
    ports.push_back(json::Json::parse(r.json).at("port").get<std::uint16_t>());
  }
  // Looked at once every call has answered. A port freed by an aborted server may be handed out
  // again, to a later server of ours (so ports count once each) or to another program (so a
  // port counts only when it serves this test's decks).
  std::set<std::uint16_t> running;
  for (const auto port : ports) {
    if (!accepts_connections(port)) {
      continue;
    }
    try {
      if (tessavaron::testing::http_get(port, "/").body.find(decks_.path().string()) !=
          std::string::npos) {
        running.insert(port);
      }
    } catch (const std::exception&) {
      // not a server of ours
    }
  }
  EXPECT_EQ(running.size(), 1u);
  const SessionState s = session();
  ASSERT_TRUE(s.file_path);
  const auto which = std::find(paths.begin(), paths.end(), *s.file_path);
  ASSERT_NE(which, paths.end());
  EXPECT_EQ(s.slide_count, static_cast<std::size_t>(which - paths.begin() + 1));
}

// The session's port is the running server's own: the one that stays running after two starts
// that overlap, and none once the presentation stops, so that no window is sent to a server that
// was aborted or stopped.
TEST_F(SessionCommands, TheSessionsPortIsTheRunningServersAfterOverlappingStartsAndNoneAfterAStop) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::promise<void> go;
    std::shared_future<void> ready = go.get_future().share();
    std::array<std::future<CommandReply>, 2> replies;
    for (auto& reply : replies) {
      reply = std::async(std::launch::async, [&, ready] {
        ready.wait();
        return call("start_presentation", {{"filePath", deck_}, {"port", 0}});
      });
    }
    go.set_value();
    std::set<std::uint16_t> reported;
    for (auto& reply : replies) {
      const CommandReply r = reply.get();
      ASSERT_TRUE(r.ok) << r.json;
      reported.insert(json::Json::parse(r.json).at("port").get<std::uint16_t>());
    }
    const std::uint16_t port = state_->running_port();
    ASSERT_TRUE(reported.contains(port)) << port;
    EXPECT_EQ(tessavaron::testing::http_get(port, "/audience").status, 200u);
  }
  const std::uint16_t last = state_->running_port();
  EXPECT_EQ(answer("stop_presentation"), "null");
  EXPECT_EQ(state_->running_port(), 0);
  EXPECT_FALSE(accepts_connections(last));
  // A failed start leaves no server, and so no port, either.
  ASSERT_NE(start(deck_), 0);
  EXPECT_TRUE(answer("start_presentation", {{"filePath", (decks_.path() / "none.html").string()}})
                  .starts_with("error: "));
  EXPECT_EQ(state_->running_port(), 0);
}

// A site-data clear that failed or never answered may have left the previous deck's storage and
// workers in the engine: no window loads the new deck, and the start is refused with the reason.
TEST_F(SessionCommands, AStartWhoseSiteDataClearFailsIsRefusedWithNoServerAndNoWindowLoaded) {
  const std::uint16_t first = start(deck_);
  ASSERT_NE(first, 0);
  const std::size_t changes = app_->page_changes().size();
  app_->set_forget_error("WebKit did not answer within 10 s");
  EXPECT_EQ(answer("start_presentation", {{"filePath", deck_}}),
            error("Could not clear what the previous deck left in the program's windows (WebKit "
                  "did not answer within 10 s); the presentation was not started."));
  const auto after = app_->page_changes();
  EXPECT_EQ(
      std::vector<std::string>(after.begin() + static_cast<std::ptrdiff_t>(changes), after.end()),
      (std::vector<std::string>{"site data not forgotten", "audience: empty"}));
  EXPECT_EQ(state_->running_port(), 0);
  EXPECT_FALSE(accepts_connections(first));
  EXPECT_EQ(answer("get_presentation_state"), R"({"current_slide":0,"slide_count":0})");
  EXPECT_FALSE(session().file_path);

  // Once the engine clears again, so does the start.
  app_->set_forget_error(std::nullopt);
  EXPECT_NE(start(deck_), 0);
  EXPECT_EQ(app_->page_changes().back().rfind("audience: http://localhost:", 0), 0u);
}

// A viewer runs the deck's scripts: what it reports never sets the presenter's bounds, which are
// the parser's count, and its navigate moves the show (the console included) only to a slide
// the deck has.
TEST_F(SessionCommands,
       AViewersReportsNeverSetTheBoundsAndItsNavigateMovesEveryViewOnlyInsideThem) {
  const std::uint16_t port = start(deck_);  // three slides
  auto viewer = WsClient::connect(port);
  ASSERT_TRUE(viewer) << viewer.error();
  WsClient& v = **viewer;
  ASSERT_EQ(v.receive(), R"({"type":"navigate","slide":0})");
  for (const char* report :
       {R"({"type":"slideCount","count":0})", R"({"type":"slideCount","count":1000000})",
        R"({"type":"navigate","slide":7})", R"({"type":"navigate","slide":3})",
        R"({"type":"navigate","slide":999999})", R"({"type":"navigate","slide":2})"}) {
    ASSERT_TRUE(v.send_text(report).ok()) << report;
  }
  // Applied in the order sent: the first text back is the one navigate inside the deck.
  EXPECT_EQ(v.receive(), R"({"type":"navigate","slide":2})");
  EXPECT_EQ(answer("get_presentation_state"), R"({"current_slide":2,"slide_count":3})");
  EXPECT_EQ(session().slide_count, 3u);
  ASSERT_TRUE(app_->wait_for_events("presentation://slide", 1, 5s));
  std::vector<std::string> moves;
  for (const auto& event : app_->events()) {
    if (event.name == "presentation://slide") {
      moves.push_back(json::write_compact(event.payload));
    }
  }
  EXPECT_EQ(moves, std::vector<std::string>{R"({"slide":2})"});
}

TEST_F(SessionCommands, OpenAudienceWindowReplacesAnOpenOneOnceItIsGone) {
  app_->set_close_delay(150ms);  // windows go a while after the request, as real ones do
  EXPECT_EQ(answer("open_audience_window", {{"port", 9527}}), "null");
  EXPECT_EQ(answer("open_audience_window", {{"port", 4000}}), "null");
  const auto open = app_->open_windows();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].label, "audience");
  EXPECT_EQ(open[0].url, "http://localhost:4000/audience");
  EXPECT_EQ(open[0].title, "Tessavaron \xE2\x80\x94 Audience");
  EXPECT_EQ(open[0].width, 1920);
  EXPECT_EQ(open[0].height, 1080);
  EXPECT_EQ(app_->created_windows().size(), 2u);
  EXPECT_EQ(app_->close_requests(), std::vector<std::string>{"audience"});
}

TEST_F(SessionCommands, AudienceWindowFailuresAnswerTheFrameworksText) {
  app_->set_create_error("no display");
  EXPECT_EQ(answer("open_audience_window", {{"port", 1}}),
            error("Failed to open audience window: no display"));
  app_->set_create_error(std::nullopt);

  EXPECT_EQ(answer("close_audience_window"), "null");  // none open
  EXPECT_TRUE(app_->close_requests().empty());
  ASSERT_EQ(answer("open_audience_window", {{"port", 1}}), "null");
  app_->set_close_error("window is busy");
  EXPECT_EQ(answer("close_audience_window"), error("window is busy"));
  app_->set_close_error(std::nullopt);
  EXPECT_EQ(answer("close_audience_window"), "null");
  EXPECT_TRUE(app_->open_windows().empty());
}

TEST(AudienceWindow, AWindowThatNeverGoesEndsTheWaitWithTheFrameworksRefusal) {
  FakeAppHandle app;
  app.add_window(WindowSpec{"audience", "http://localhost:1/audience", "old", 10, 10});
  app.set_close_ignored(true);
  const auto opened = open_audience_window(app, 2, 100ms);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(),
            "Failed to open audience window: a webview with label `audience` already exists");
  EXPECT_EQ(app.open_windows().at(0).title, "old");
}

TEST_F(SessionCommands, NamedPipesInTheDeckFolderHoldNoThreadWhileTheSessionAnswers) {
  const auto pipe = decks_.path() / "pipe.html";
  tessavaron::testing::make_named_pipe(pipe);
  const std::uint16_t port = start(deck_);
  ASSERT_NE(port, 0);

  // More requests for the pipe than the blocking pool has threads.
  std::vector<std::future<tessavaron::testing::HttpReply>> pipe_requests;
  pipe_requests.reserve(20);
  for (int i = 0; i < 20; ++i) {
    pipe_requests.push_back(std::async(std::launch::async, [port] {
      return tessavaron::testing::http_get(port, "/slides/pipe.html");
    }));
  }
  // A server that reads them without blocking answers them all at once. One that blocks on the
  // pipe never does; after the wait the session's answers below show that.
  (void)tessavaron::testing::eventually(
      [&] {
        return std::all_of(pipe_requests.begin(), pipe_requests.end(), [](const auto& request) {
          return request.wait_for(0s) == std::future_status::ready;
        });
      },
      2s);

  using tessavaron::testing::finish_bounded;
  EXPECT_EQ(finish_bounded("navigate_slide", {pipe},
                           [&] {
                             return answer("navigate_slide", {{"index", 2}});
                           }),
            "null");
  const auto deck_file = finish_bounded("/slides/three.html", {pipe}, [&] {
    return tessavaron::testing::http_get(port, "/slides/three.html");
  });
  EXPECT_EQ(deck_file.status, 200u);
  for (auto& request : pipe_requests) {
    const auto reply = finish_bounded("/slides/pipe.html", {pipe}, [&] { return request.get(); });
    EXPECT_EQ(reply.status, 404u);
    EXPECT_EQ(reply.body, "File not found");
  }
  EXPECT_EQ(session().current_slide, 2u);
}

}  // namespace
}  // namespace tessavaron::server
