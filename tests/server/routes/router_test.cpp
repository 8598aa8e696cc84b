/*
 * Checks the router's path matching and the request guards (allowed origins, loopback hosts, the
 * service-worker mark) first as plain functions, then against a live server over real sockets. The
 * `Router` tests build a small route table and read the `RouteMatch` that `match` returns.
 * `OriginRule` and `HostRule` call the predicates with a fixed port of 9527. The `ServedRoutes`
 * fixture gives each test a fresh `RunningServer`, and the tests talk to it through `http_get`,
 * `http_send`, `raw_exchange`, a kept-alive `HttpClient` and a WebSocket client, sometimes after
 * loading a deck. The last test wires a `Runtime`, a `Router` and a listener by hand so that it
 * can capture what a failing handler logs.
 */
#include "server/routes/router.hpp"

#include <gtest/gtest.h>

#include "server/routes/cors.hpp"
#include "server/routes/http_connection.hpp"
#include "server/routes/http_listener.hpp"
#include "server/routes/server_fixture.hpp"
#include "support/http_client.hpp"
#include "support/temp_home.hpp"
#include "support/ws_client.hpp"

namespace tessavaron::server {
namespace {

using testing::http_get;
using testing::http_send;
using testing::HttpCall;
using testing::HttpReply;
using testing::RunningServer;
using Outcome = RouteMatch::Outcome;

// Every route in the table shares this handler, which always answers an empty 200, because the
// matching tests look only at which route was chosen and what it captured.
Handler nothing() {
  return [](RequestContext&) -> boost::asio::awaitable<Response> {
    co_return empty_response(http::status::ok);
  };
}

// Two literal routes, a one-segment parameter and a wildcard that takes the rest of the path are
// registered for GET, and one route for POST only, so each `Outcome` can be reached; the calls
// chain because each registration returns the router.
Router table() {
  Router router;
  router.get("/", nothing())
      .get("/slide/{index}", nothing())
      .get("/slides/{*path}", nothing())
      .post("/upload-image", nothing());
  return router;
}

// Matching drops any query and any scheme-plus-authority prefix and splits the path before
// percent-decoding. So "%2F" inside "/slides/" becomes part of the captured value, while
// "/slide%2F1" stays a single segment that no route has. Malformed escapes such as "%zz" or a
// trailing "%" are kept literally, but a well-formed escape whose decoded bytes the router rejects
// gives `BadPath`.
TEST(Router, MatchesLiteralsParametersAndTheWildcard) {
  const Router router = table();
  struct Case {
    http::verb method;
    const char* target;
    Outcome outcome;
    const char* pattern;
    const char* param;  // name=value of the one captured parameter, or ""
  };
  // A GET route also answers HEAD, and "//" matches nothing. The wildcard captures everything
  // after "/slides/", including a leading slash when the target has two, as "/slides//etc/passwd"
  // gives "/etc/passwd".
  const Case cases[] = {
      {http::verb::get, "/", Outcome::Found, "/", ""},
      {http::verb::get, "/?preview=true&slide=3", Outcome::Found, "/", ""},
      {http::verb::head, "/", Outcome::Found, "/", ""},
      {http::verb::get, "/slide/7", Outcome::Found, "/slide/{index}", "index=7"},
      {http::verb::get, "/slide/%37?x=1", Outcome::Found, "/slide/{index}", "index=7"},
      {http::verb::get, "/slides/a/b/c.png", Outcome::Found, "/slides/{*path}", "path=a/b/c.png"},
      {http::verb::get, "/slides/a%2F..%2Fb", Outcome::Found, "/slides/{*path}", "path=a/../b"},
      {http::verb::get, "/slides/%2e%2e/x", Outcome::Found, "/slides/{*path}", "path=../x"},
      {http::verb::get, "/slides/100%", Outcome::Found, "/slides/{*path}", "path=100%"},
      {http::verb::get, "/slides/a+b%zz", Outcome::Found, "/slides/{*path}", "path=a+b%zz"},
      {http::verb::get, "/slides//etc/passwd", Outcome::Found, "/slides/{*path}",
       "path=/etc/passwd"},
      {http::verb::get, "http://127.0.0.1:9/slide/2", Outcome::Found, "/slide/{index}", "index=2"},
      {http::verb::get, "/slides/", Outcome::NotFound, nullptr, ""},
      {http::verb::get, "/slides", Outcome::NotFound, nullptr, ""},
      {http::verb::get, "/slide/", Outcome::NotFound, nullptr, ""},
      {http::verb::get, "/slide%2F1", Outcome::NotFound, nullptr, ""},
      {http::verb::get, "/nothing", Outcome::NotFound, nullptr, ""},
      {http::verb::get, "//", Outcome::NotFound, nullptr, ""},
      {http::verb::get, "/upload-image", Outcome::MethodNotAllowed, nullptr, ""},
      {http::verb::post, "/", Outcome::MethodNotAllowed, nullptr, ""},
      {http::verb::delete_, "/slides/x", Outcome::MethodNotAllowed, nullptr, ""},
      {http::verb::get, "/slides/%ff%fe", Outcome::BadPath, nullptr, ""},
  };
  for (const auto& c : cases) {
    const RouteMatch match = router.match(c.method, c.target);
    EXPECT_EQ(match.outcome, c.outcome) << c.target;
    // The route is checked only when a pattern is expected, because `NotFound`, `MethodNotAllowed`
    // and `BadPath` carry none.
    if (c.pattern) {
      ASSERT_NE(match.route, nullptr) << c.target;
      EXPECT_EQ(match.route->pattern, c.pattern) << c.target;
    }
    // An empty `param` means the case says nothing about captures; otherwise exactly one capture
    // must exist and match as name=value.
    if (std::string_view(c.param).size() > 0) {
      ASSERT_EQ(match.params.size(), 1u) << c.target;
      EXPECT_EQ(match.params[0].name + "=" + match.params[0].value, c.param) << c.target;
    }
  }
  // `allow` lists the methods registered for the matched path; "/" lists "GET,HEAD" because its
  // GET route also serves HEAD.
  EXPECT_EQ(router.match(http::verb::get, "/upload-image").allow, "POST");
  EXPECT_EQ(router.match(http::verb::post, "/").allow, "GET,HEAD");
}

TEST(OriginRule, AdmitsTheServersOwnOriginsAndTheAppSchemeOnly) {
  struct Case {
    const char* origin;
    bool allowed;
  };
  const Case cases[] = {
      {"http://localhost:9527", true},
      {"http://127.0.0.1:9527", true},
      {"http://[::1]:9527", true},
      {"tessavaron://localhost", true},
      {"tessavaron://anything", true},
      {"http://localhost:9528", false},
      {"http://127.0.0.1:5173", false},
      {"http://[::1]:952", false},
      {"http://localhost:95270", false},
      {"http://localhost:09527", false},
      {"http://localhost:", false},
      {"http://localhost", false},
      {"http://127.0.0.1", false},
      {"http://localhost:9527/", false},
      {"https://localhost:9527", false},
      {"https://127.0.0.1:9527", false},
      {"https://[::1]:9527", false},
      {"ws://localhost:9527", false},
      {"http://127.0.0.2:9527", false},
      {"http://[::ffff:127.0.0.1]:9527", false},
      {"http://localhost.evil.example:9527", false},
      {"http://evil.example:9527", false},
      {"null", false},
      {"file://", false},
      {"tessavaron:localhost", false},
      {"HTTP://LOCALHOST:9527", false},
      {"tessavaron://localhost\x7f", false},
      {"tessavaron://h\xC3\xA9", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_allowed_origin(c.origin, 9527), c.allowed) << c.origin;
  }
  EXPECT_TRUE(is_allowed_origin("http://localhost:1", 1));
  EXPECT_FALSE(is_allowed_origin("http://localhost:1", 65535));
  // Uploads: the front-end alone.
  EXPECT_TRUE(is_front_end_origin("tessavaron://localhost"));
  // Only the app scheme counts as the front end. The server's own page origins pass
  // `is_allowed_origin` but not this rule.
  for (const char* page : {"http://localhost:9527", "http://127.0.0.1:9527", "null", ""}) {
    EXPECT_FALSE(is_front_end_origin(page)) << page;
  }
}

TEST(HostRule, AdmitsOnlyLoopbackNamesWithTheServersPort) {
  struct Case {
    const char* host;
    bool allowed;
  };
  const Case cases[] = {
      {"localhost:9527", true},
      {"LocalHost:9527", true},
      {"127.0.0.1:9527", true},
      {"[::1]:9527", true},
      {"localhost:09527", true},
      {"localhost:9528", false},
      {"localhost", false},
      {"localhost:", false},
      {"evil.example:9527", false},
      {"127.0.0.2:9527", false},
      {"[::1]", false},
      {"[::1]x:9527", false},
      {"localhost.:9527", false},
      {"127.0.0.1:9527:1", false},
      {"", false},
      {"0.0.0.0:9527", false},
      {"localhost:99999999", false},
      {"localhost:+9527", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_loopback_host(c.host, 9527), c.allowed) << c.host;
  }
  EXPECT_TRUE(is_loopback_host("localhost", 80));
  EXPECT_TRUE(is_loopback_host("[::1]", 80));
}

// `host()` builds the Host header value that raw exchanges, which write headers by hand, need to
// pass the loopback check.
class ServedRoutes : public ::testing::Test {
 protected:
  RunningServer server_;
  std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }
};

// An unknown path gives 404 with an explicit zero Content-Length, and a known path with the wrong
// method gives 405, including POST on the WebSocket route.
TEST_F(ServedRoutes, UnknownPathsAndWrongMethodsGetEmptyAnswers) {
  const HttpReply unknown = http_get(server_.port(), "/nope");
  EXPECT_EQ(unknown.status, 404u);
  EXPECT_EQ(unknown.body, "");
  EXPECT_EQ(unknown.header("content-length"), "0");

  HttpCall post_deck;
  post_deck.method = "POST";
  post_deck.target = "/";
  post_deck.body = "x=1";
  const HttpReply wrong = http_send(server_.port(), post_deck);
  EXPECT_EQ(wrong.status, 405u);
  EXPECT_EQ(wrong.body, "");

  HttpCall get_upload;
  get_upload.target = "/upload-image";
  EXPECT_EQ(http_send(server_.port(), get_upload).status, 405u);
  HttpCall post_ws;
  post_ws.method = "POST";
  post_ws.target = "/ws";
  EXPECT_EQ(http_send(server_.port(), post_ws).status, 405u);
}

TEST_F(ServedRoutes, HeadAnswersLikeGetWithoutTheBody) {
  server_.load_deck("/tmp/deck.html", "<body>deck</body>");
  const HttpReply get = http_get(server_.port(), "/");
  HttpCall head;
  head.method = "HEAD";
  head.target = "/";
  // "Connection: close" makes the server end the exchange, so the raw read holds the whole reply
  // and can show that nothing follows the blank line.
  const std::string raw = testing::raw_exchange(
      server_.port(), "HEAD / HTTP/1.1\r\nHost: " + host() + "\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(raw.starts_with("HTTP/1.1 200 OK\r\n")) << raw;
  // HEAD reports the Content-Length of the matching GET body, e.g. the size of the deck page,
  // while sending no body.
  EXPECT_NE(raw.find("Content-Length: " + std::to_string(get.body.size()) + "\r\n"),
            std::string::npos)
      << raw;
  EXPECT_TRUE(raw.ends_with("\r\n\r\n")) << raw;  // no body after the header

  const HttpReply audience = http_send(server_.port(), head);
  EXPECT_EQ(audience.status, 200u);
  head.target = "/slide/0";
  // HEAD keeps the status the GET route would give, 404 included.
  EXPECT_EQ(http_send(server_.port(), head).status, 404u);
  head.target = "/image-manifest";
  EXPECT_EQ(http_send(server_.port(), head).status, 200u);
}

// The allowed origin is echoed exactly, never as "*", and no credentials header is sent. Vary is
// sent even when the origin is refused, so caches keep replies for different origins apart; a
// request without Origin gets no allow-origin.
TEST_F(ServedRoutes, CorsHeadersOnEveryAnswerIncludingUnknownPaths) {
  const std::string own = "http://localhost:" + std::to_string(server_.port());
  for (const char* target : {"/audience", "/nope", "/slide/x"}) {
    const HttpReply allowed = http_get(server_.port(), target, {{"Origin", own}});
    EXPECT_EQ(allowed.header("access-control-allow-origin"), own) << target;
    EXPECT_EQ(allowed.header("vary"),
              "origin, access-control-request-method, access-control-request-headers")
        << target;
    EXPECT_FALSE(allowed.has_header("access-control-allow-credentials")) << target;
    const HttpReply app = http_get(server_.port(), target, {{"Origin", "tessavaron://localhost"}});
    EXPECT_EQ(app.header("access-control-allow-origin"), "tessavaron://localhost") << target;
    for (const char* refused : {"http://localhost", "https://127.0.0.1:1", "http://evil.example"}) {
      const HttpReply reply = http_get(server_.port(), target, {{"Origin", refused}});
      EXPECT_FALSE(reply.has_header("access-control-allow-origin")) << target << refused;
      EXPECT_TRUE(reply.has_header("vary")) << target;
    }
    EXPECT_FALSE(http_get(server_.port(), target).has_header("access-control-allow-origin"));
  }
}

// OPTIONS is answered before routing, so unknown paths, the WebSocket route and bad indexes all
// get an empty 200 with wildcard methods and headers and no max-age. A foreign origin still gets
// 200, just without allow-origin.
TEST_F(ServedRoutes, EveryOptionsRequestIsAPreflightAnsweredByTheLayer) {
  const std::string own = "http://127.0.0.1:" + std::to_string(server_.port());
  for (const char* target : {"/upload-image", "/nope", "/ws", "/slide/x"}) {
    HttpCall preflight;
    preflight.method = "OPTIONS";
    preflight.target = target;
    preflight.headers = {{"Origin", own},
                         {"Access-Control-Request-Method", "POST"},
                         {"Access-Control-Request-Headers", "content-type"}};
    const HttpReply reply = http_send(server_.port(), preflight);
    EXPECT_EQ(reply.status, 200u) << target;
    EXPECT_EQ(reply.body, "") << target;
    EXPECT_EQ(reply.header("access-control-allow-origin"), own) << target;
    EXPECT_EQ(reply.header("access-control-allow-methods"), "*") << target;
    EXPECT_EQ(reply.header("access-control-allow-headers"), "*") << target;
    EXPECT_FALSE(reply.has_header("access-control-max-age")) << target;
  }
  HttpCall foreign;
  foreign.method = "OPTIONS";
  foreign.target = "/upload-image";
  foreign.headers = {{"Origin", "http://evil.example"}};
  const HttpReply reply = http_send(server_.port(), foreign);
  EXPECT_EQ(reply.status, 200u);
  EXPECT_FALSE(reply.has_header("access-control-allow-origin"));
}

// The Host check runs before any handler, so a refused reply never carries deck content, here the
// word "secret".
TEST_F(ServedRoutes, RequestsNamingAnotherHostAreRefused) {
  server_.load_deck("/tmp/deck.html", "<body>secret</body>");
  const std::string port = std::to_string(server_.port());
  for (const std::string& accepted :
       {"localhost:" + port, "127.0.0.1:" + port, "[::1]:" + port, "LOCALHOST:" + port}) {
    EXPECT_EQ(http_get(server_.port(), "/", {{"Host", accepted}}).status, 200u) << accepted;
  }
  for (const std::string& refused :
       {"evil.example:" + port, std::string("evil.example"), std::string("localhost"),
        "localhost:" + std::to_string(server_.port() + 1)}) {
    const HttpReply reply = http_get(server_.port(), "/", {{"Host", refused}});
    EXPECT_EQ(reply.status, 403u) << refused;
    EXPECT_EQ(reply.body.find("secret"), std::string::npos) << refused;
  }
  // No Host at all (HTTP/1.0 allows that) and two of them are refused too.
  const std::string no_host = testing::raw_exchange(server_.port(), "GET / HTTP/1.0\r\n\r\n");
  EXPECT_TRUE(no_host.starts_with("HTTP/1.0 403")) << no_host;
  const std::string two =
      testing::raw_exchange(server_.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                                                "\r\nHost: evil.example\r\n\r\n");
  EXPECT_TRUE(two.starts_with("HTTP/1.1 403")) << two;
}

// Twenty alternating 200s and 404s on one connection check keep-alive. The later GET after a 405
// with a 1000-byte body only succeeds if the server read past that unused body instead of parsing
// it as the next request.
TEST_F(ServedRoutes, KeepsTheConnectionForManyRequests) {
  server_.load_deck("/tmp/deck.html", "<body>k</body>");
  testing::HttpClient client(server_.port());
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(client.get(i % 2 ? "/" : "/nope").status, i % 2 ? 200u : 404u);
  }
  HttpCall post;
  post.method = "POST";
  post.target = "/";
  post.body = std::string(1000, 'x');
  EXPECT_EQ(client.send(post).status, 405u);
  EXPECT_EQ(client.get("/audience").status, 200u);
}

// A request line that is not HTTP gets 400, and the server still accepts new connections
// afterwards.
TEST_F(ServedRoutes, MalformedRequestsGetABadRequestAndTheServerGoesOn) {
  const std::string reply = testing::raw_exchange(server_.port(), "NOT HTTP AT ALL\r\n\r\n");
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 400")) << reply;
  EXPECT_EQ(http_get(server_.port(), "/audience").status, 200u);
}

TEST_F(ServedRoutes, WebSocketRouteRefusesForeignOriginsAndNonUpgrades) {
  const std::vector<testing::HttpHeader> upgrade = {
      {"Connection", "Upgrade"},
      {"Upgrade", "websocket"},
      {"Sec-WebSocket-Version", "13"},
      {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
  auto with = [&](std::vector<testing::HttpHeader> extra) {
    auto headers = upgrade;
    headers.insert(headers.end(), extra.begin(), extra.end());
    return headers;
  };
  const HttpReply foreign =
      http_get(server_.port(), "/ws", with({{"Origin", "http://evil.example"}}));
  EXPECT_EQ(foreign.status, 403u);
  EXPECT_EQ(http_get(server_.port(), "/ws", with({{"Origin", "http://localhost"}})).status, 403u);
  EXPECT_EQ(http_get(server_.port(), "/ws").status, 400u);  // a plain GET is no upgrade
  auto without_version = upgrade;
  // Index 2 is Sec-WebSocket-Version, so this depends on the order of `upgrade` above.
  without_version.erase(without_version.begin() + 2);
  EXPECT_EQ(http_get(server_.port(), "/ws", without_version).status, 400u);
}

TEST_F(ServedRoutes, WebSocketUpgradesReachTheHubWhileTheConnectionLivesOn) {
  server_.state()->with_session([](SessionState& session) { session.current_slide = 3; });
  // An upgrade with no Origin, with the server's own origin or with the app scheme is accepted.
  // The first message each viewer gets is a navigate to the current slide, 3 here.
  for (const std::optional<std::string>& origin :
       {std::optional<std::string>(),
        std::optional<std::string>("http://localhost:" + std::to_string(server_.port())),
        std::optional<std::string>("tessavaron://localhost")}) {
    testing::WsConnectOptions options;
    options.origin = origin;
    auto viewer = testing::WsClient::connect(server_.port(), options);
    ASSERT_TRUE(viewer.ok()) << viewer.error();
    EXPECT_EQ((*viewer)->receive(), "{\"type\":\"navigate\",\"slide\":3}");
  }
  testing::WsConnectOptions foreign;
  foreign.origin = "http://evil.example";
  EXPECT_FALSE(testing::WsClient::connect(server_.port(), foreign).ok());
  testing::WsConnectOptions wrong_host;
  wrong_host.host_header = "evil.example:" + std::to_string(server_.port());
  // A foreign Host header blocks the upgrade just as it blocks plain requests.
  EXPECT_FALSE(testing::WsClient::connect(server_.port(), wrong_host).ok());

  // Stopping the server leaves an upgraded viewer connected and fed.
  auto viewer = testing::WsClient::connect(server_.port());
  ASSERT_TRUE(viewer.ok()) << viewer.error();
  EXPECT_TRUE((*viewer)->receive().has_value());
  // `stop` only closes the listener: an upgraded viewer stays registered and still gets what the
  // channel sends.
  server_.stop();
  server_.state()->channel()->send(std::string("{\"type\":\"reload\"}"));
  EXPECT_EQ((*viewer)->receive(), "{\"type\":\"reload\"}");
}

// A worker registered on the server's origin would serve the next deck's pages, so no route
// answers a worker's script request, whatever it names; the same requests without the mark are
// served as ever.
TEST_F(ServedRoutes, NoRouteServesAServiceWorkerScript) {
  testing::TempDir root;
  testing::write_file(root.path() / "deck.html", "<body>deck</body>");
  testing::write_file(root.path() / "sw.js", "self.worker = 'from the deck';");
  server_.load_deck(root.path() / "deck.html", "<body>deck</body>");
  struct Case {
    const char* method;
    const char* target;
    unsigned served;  // the status without the mark
  };
  // `served` is each request's status without the mark. "/slide/0" is 404 with this deck, and POST
  // "/upload-image" without a body is 400.
  const Case cases[] = {
      {"GET", "/sw.js", 200},          {"GET", "/slides/sw.js", 200}, {"GET", "/", 200},
      {"GET", "/presentation", 200},   {"GET", "/audience", 200},     {"GET", "/slide/0", 404},
      {"GET", "/image-manifest", 200}, {"GET", "/nothing.js", 404},   {"HEAD", "/sw.js", 200},
      {"OPTIONS", "/sw.js", 200},      {"POST", "/upload-image", 400}};
  for (const auto& c : cases) {
    HttpCall call;
    call.method = c.method;
    call.target = c.target;
    EXPECT_EQ(http_send(server_.port(), call).status, c.served) << c.method << c.target;
    // The mark is matched case-insensitively and with surrounding spaces trimmed, so all three
    // spellings get 403.
    for (const char* mark : {"script", "Script", " script "}) {
      call.headers = {{"Service-Worker", mark}};
      const HttpReply refused = http_send(server_.port(), call);
      EXPECT_EQ(refused.status, 403u) << c.method << c.target << mark;
      EXPECT_EQ(refused.body.find("from the deck"), std::string::npos) << c.target;
      EXPECT_EQ(refused.body.find("deck</body>"), std::string::npos) << c.target;
    }
  }
  // The upgrade is refused too, and a refused request leaves the connection serving.
  testing::HttpClient client(server_.port());
  HttpCall upgrade;
  upgrade.target = "/ws";
  upgrade.headers = {{"Connection", "Upgrade"},
                     {"Upgrade", "websocket"},
                     {"Sec-WebSocket-Version", "13"},
                     {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                     {"Service-Worker", "script"}};
  // The refused upgrade leaves the same connection usable: the next request on it still gets the
  // file from the deck folder.
  EXPECT_EQ(client.send(upgrade).status, 403u);
  EXPECT_EQ(client.get("/sw.js").body, "self.worker = 'from the deck';");
}

// After `stop`, a new connection fails at once, while a connection accepted before keeps being
// served. Binding the same port with reuse_address must then succeed.
TEST_F(ServedRoutes, AbortStopsAcceptingAtOnceAndFreesThePort) {
  const std::uint16_t port = server_.port();
  testing::HttpClient kept(port);
  EXPECT_EQ(kept.get("/audience").status, 200u);
  server_.stop();
  EXPECT_THROW(http_get(port, "/audience"), std::runtime_error);
  // A connection accepted before goes on being served.
  EXPECT_EQ(kept.get("/audience").status, 200u);
  // The port can be bound again right away.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor again(io);
  boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::address_v4::loopback(), port);
  again.open(endpoint.protocol());
  again.set_option(boost::asio::socket_base::reuse_address(true));
  boost::system::error_code error;
  again.bind(endpoint, error);
  EXPECT_FALSE(error) << error.message();
}

// The server is built by hand so that stderr can be captured around one request. A handler that
// throws turns into a plain 500, and exactly one line "Server error: " plus the exception message
// is logged.
TEST(ServedHandlers, AHandlerThatThrowsIsLoggedAsAServerErrorBeforeItsAnswer) {
  auto runtime = Runtime::create(1, 1);
  auto router = std::make_shared<Router>();
  router->get("/broken", [](RequestContext&) -> boost::asio::awaitable<Response> {
    throw std::runtime_error("the deck went away");
    // The unreachable `co_return` is what makes the lambda a coroutine returning an awaitable;
    // without it the lambda would not match the handler's return type.
    co_return empty_response(http::status::ok);
  });
  // Binding port 0 lets the system pick a free port, which is read back from the bound endpoint.
  boost::asio::ip::tcp::acceptor listener(runtime->io(),
                                          {boost::asio::ip::address_v4::loopback(), 0});
  const std::uint16_t port = listener.local_endpoint().port();
  auto state = ServerState::create();
  auto task = start_http_server(std::move(listener), router, *state);

  ::testing::internal::CaptureStderr();
  const HttpReply reply = http_get(port, "/broken");
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(reply.status, 500u);
  EXPECT_EQ(reply.body, "Internal Server Error");
  EXPECT_EQ(logged, "Server error: the deck went away\n");
}

}  // namespace
}  // namespace tessavaron::server
