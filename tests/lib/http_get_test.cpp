/*
 * Tests http_get and http_get_to_file against LocalHttpServer, whose scripted responses can delay,
 * stall part-way through the body, drop Content-Length or redirect. The tests cover the returned
 * status, content type, body and truncated flag, redirect limits, error statuses, the byte limit,
 * time-outs, refused schemes and close-on-exec. An optional HttpFailureStage argument reports
 * whether a failure came before the body or during it. http_get_to_file streams the body into a
 * descriptor and reports the announced length and each chunk through HttpBodyEvents.
 */
#include "lib/http_get.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>

#include "support/local_http_server.hpp"

namespace tessavaron {
namespace {

using ::testing::HasSubstr;
using testing::LocalHttpServer;
using testing::ScriptedResponse;

// Used where a call is expected to time out; a failure must come within this much.
constexpr std::chrono::milliseconds SHORT_TIMEOUT{300};

// A five-second time-out for calls expected to succeed; other options stay at their defaults.
HttpGetOptions short_options() {
  HttpGetOptions options;
  options.timeout = std::chrono::milliseconds(5'000);
  return options;
}

// "/silent" answers nothing, "/stalling" stops after the first `stall_after_bytes` of its body;
// both stay quiet for far longer than any time-out here.
void serve_silent_and_stalling(LocalHttpServer& server, std::size_t stall_after_bytes) {
  ScriptedResponse silent;
  // Twenty seconds of silence outlasts every time-out these tests set.
  silent.delay = std::chrono::seconds(20);
  server.on("/silent", silent);
  ScriptedResponse stalling;
  stalling.body = std::string(4000, 'x');
  stalling.stall_after_bytes = stall_after_bytes;
  stalling.stall = std::chrono::seconds(20);
  server.on("/stalling", stalling);
}

TEST(HttpGet, AnswersStatusContentTypeAndBody) {
  LocalHttpServer server;
  server.on("/deck.html", 200, "<html>hi</html>", "text/html; charset=utf-8");
  auto response = http_get(server.url("/deck.html"), short_options());
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->content_type, "text/html; charset=utf-8");
  EXPECT_EQ(response->body, "<html>hi</html>");
  EXPECT_FALSE(response->truncated);
}

TEST(HttpGet, MissingContentTypeIsNullopt) {
  LocalHttpServer server;
  server.on("/plain", 200, "body");
  auto response = http_get(server.url("/plain"), short_options());
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_FALSE(response->content_type.has_value());
}

TEST(HttpGet, SendsNoHeaderOfItsOwn) {
  LocalHttpServer server;
  server.on("/x", 200, "ok");
  ASSERT_TRUE(http_get(server.url("/x"), short_options()).ok());
  // The server records each request it received, with method and headers.
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  for (const auto& [name, value] : requests[0].headers) {
    // libcurl's own minimum: the host and a catch-all Accept.
    EXPECT_THAT(name, ::testing::AnyOf("Host", "Accept")) << name << ": " << value;
  }
}

TEST(HttpGet, FollowsRedirectChainsAndReportsTheFinalResponse) {
  LocalHttpServer server;
  server.redirect("/a", "/b", 301);
  server.redirect("/b", server.url("/c"), 302);
  server.redirect("/c", "/final?x=1", 307);
  server.on("/final?x=1", 200, "done", "text/html");
  auto response = http_get(server.url("/a"), short_options());
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->body, "done");
  EXPECT_EQ(response->content_type, "text/html");
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST(HttpGet, FollowsAtMostTenRedirects) {
  LocalHttpServer server;
  // /r0 to /r10 each redirect to the next path.
  for (int i = 0; i < 11; ++i) {
    server.redirect("/r" + std::to_string(i), "/r" + std::to_string(i + 1));
  }
  server.on("/r11", 200, "end");
  // Ten hops from /r1 reach /r11; eleven from /r0 are one too many.
  auto ten = http_get(server.url("/r1"), short_options());
  ASSERT_TRUE(ten.ok()) << ten.error();
  EXPECT_EQ(ten->body, "end");
  auto eleven = http_get(server.url("/r0"), short_options());
  ASSERT_FALSE(eleven.ok());
  EXPECT_THAT(eleven.error(), HasSubstr("redirect"));
}

TEST(HttpGet, ErrorStatusesFailWithTheirCode) {
  LocalHttpServer server;
  for (int status : {400, 404, 500, 599}) {
    // Error bodies of 100,000 bytes are discarded; the error is exactly "http status: N".
    server.on("/s" + std::to_string(status), status, std::string(100'000, 'e'));
  }
  server.on("/s600", 600, "odd");
  server.on("/s399", 399, "odd");
  for (int status : {400, 404, 500, 599}) {
    auto response = http_get(server.url("/s" + std::to_string(status)), short_options());
    ASSERT_FALSE(response.ok()) << status;
    EXPECT_EQ(response.error(), "http status: " + std::to_string(status));
  }
  // 399 and 600 fall outside 400 to 599 and come back as successful responses with their status.
  for (int status : {399, 600}) {
    auto response = http_get(server.url("/s" + std::to_string(status)), short_options());
    ASSERT_TRUE(response.ok()) << status << " " << response.error();
    EXPECT_EQ(response->status, status);
  }
}

TEST(HttpGet, ErrorStatusWithoutBodyFails) {
  LocalHttpServer server;
  server.on("/empty404", 404, "");
  auto response = http_get(server.url("/empty404"), short_options());
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error(), "http status: 404");
}

TEST(HttpGet, CutsTheBodyAtTheLimit) {
  LocalHttpServer server;
  server.on("/exact", 200, std::string(1000, 'a'));
  server.on("/over", 200, std::string(1000, 'a') + std::string(5000, 'b'));
  ScriptedResponse unsized;
  unsized.body = std::string(3000, 'c');
  unsized.omit_content_length = true;
  server.on("/unsized", unsized);

  HttpGetOptions options = short_options();
  // With a 1000-byte limit a body of exactly 1000 bytes is whole, while a 6000-byte body is cut to
  // its first 1000 and marked truncated, with or without Content-Length.
  options.max_bytes = 1000;
  auto exact = http_get(server.url("/exact"), options);
  ASSERT_TRUE(exact.ok()) << exact.error();
  EXPECT_EQ(exact->body.size(), 1000u);
  EXPECT_FALSE(exact->truncated);

  auto over = http_get(server.url("/over"), options);
  ASSERT_TRUE(over.ok()) << over.error();
  EXPECT_EQ(over->body, std::string(1000, 'a'));
  EXPECT_TRUE(over->truncated);

  auto unsized_response = http_get(server.url("/unsized"), options);
  ASSERT_TRUE(unsized_response.ok()) << unsized_response.error();
  EXPECT_EQ(unsized_response->body, std::string(1000, 'c'));
  EXPECT_TRUE(unsized_response->truncated);
}

TEST(HttpGet, BodyWithoutContentLengthEndsAtClose) {
  LocalHttpServer server;
  ScriptedResponse unsized;
  unsized.body = "until the end";
  unsized.omit_content_length = true;
  server.on("/close", unsized);
  auto response = http_get(server.url("/close"), short_options());
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->body, "until the end");
}

TEST(HttpGet, TimesOutOnASilentOrStallingServer) {
  LocalHttpServer server;
  serve_silent_and_stalling(server, 100);

  HttpGetOptions options;
  // The time-out covers the whole request, so a stall after 100 body bytes also fails.
  options.timeout = SHORT_TIMEOUT;
  for (const char* path : {"/silent", "/stalling"}) {
    auto response = http_get(server.url(path), options);
    ASSERT_FALSE(response.ok()) << path;
    EXPECT_THAT(response.error(), HasSubstr("timed out")) << path;
  }
}

TEST(HttpGet, ItsConnectionIsNotInheritedByProgramsStartedMeanwhile) {
  LocalHttpServer server;
  ScriptedResponse slow;
  // The delay keeps the connection open while its descriptor is inspected.
  slow.delay = std::chrono::milliseconds(1'500);
  slow.body = "late";
  server.on("/slow", slow);
  auto transfer = std::async(std::launch::async,
                             [&] { return http_get(server.url("/slow"), short_options()); });

  const auto connection = testing::wait_for_connection_to(server.port());
  ASSERT_TRUE(connection.has_value()) << "the transfer never connected";
  // The descriptor must carry FD_CLOEXEC, so programs exec'd meanwhile do not keep the connection.
  EXPECT_NE(fcntl(*connection, F_GETFD) & FD_CLOEXEC, 0);
  auto response = transfer.get();
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->body, "late");
}

TEST(HttpGet, ConnectionAndAddressFailuresAreErrors) {
  std::string closed_port_url;
  {
    LocalHttpServer server;
    // The server is destroyed at the end of this scope, leaving its port closed.
    closed_port_url = server.url("/gone");
  }
  auto refused = http_get(closed_port_url, short_options());
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(refused.error().empty());

  // A URL with no host must fail with some message.
  auto malformed = http_get("http://", short_options());
  ASSERT_FALSE(malformed.ok());
  EXPECT_FALSE(malformed.error().empty());
}

TEST(HttpGet, RefusesSchemesOtherThanHttpAlsoAfterARedirect) {
  LocalHttpServer server;
  // A redirect to a file URI is refused just as a direct file URI is.
  server.redirect("/to-file", "file:///etc/passwd");
  auto redirected = http_get(server.url("/to-file"), short_options());
  ASSERT_FALSE(redirected.ok());
  auto direct = http_get("file:///etc/passwd", short_options());
  ASSERT_FALSE(direct.ok());
}

TEST(HttpGet, SaysWhetherAFailureCameBeforeOrDuringTheBody) {
  LocalHttpServer server;
  serve_silent_and_stalling(server, 0);
  ScriptedResponse cut_short;
  // Content-Length claims 5000 bytes but far fewer arrive, so the transfer fails inside the body.
  cut_short.headers.emplace_back("Content-Length", "5000");
  cut_short.omit_content_length = true;
  cut_short.body = "only a little";
  server.on("/short", cut_short);
  server.redirect("/hop", "/silent");
  server.on("/missing", 404, "gone");

  HttpGetOptions options;
  options.timeout = std::chrono::milliseconds(300);
  struct Case {
    const char* path;
    HttpFailureStage stage;
  };
  // A silent server, a redirect to it and a 404 fail before the body; a stall after zero body
  // bytes and the short body fail during it.
  for (auto [path, expected] :
       {Case{"/silent", HttpFailureStage::Request}, Case{"/hop", HttpFailureStage::Request},
        Case{"/missing", HttpFailureStage::Request}, Case{"/stalling", HttpFailureStage::Body},
        Case{"/short", HttpFailureStage::Body}}) {
    // Starts at Body, so the Request rows prove that the call wrote the stage.
    HttpFailureStage stage = HttpFailureStage::Body;
    auto response = http_get(server.url(path), options, &stage);
    ASSERT_FALSE(response.ok()) << path;
    EXPECT_EQ(stage, expected) << path << ": " << response.error();
  }
}

// The streamed form writes the body to a file as it comes, never more than the limit, within the
// whole request's time-out, and reports the start and every chunk.
TEST(HttpGetToFile, StreamsTheBodyWithinItsLimitAndTimeOut) {
  LocalHttpServer server;
  const std::string body(300'000, 'b');
  server.on("/big", 200, body, "application/octet-stream");
  testing::ScriptedResponse unannounced;
  unannounced.body = body;
  unannounced.omit_content_length = true;
  server.on("/unannounced", unannounced);
  testing::ScriptedResponse stalling;
  stalling.body = body;
  stalling.stall_after_bytes = 1000;
  stalling.stall = std::chrono::milliseconds(3'000);
  server.on("/stalling", stalling);

  // mkstemp fills in the six X's and opens the file.
  char name[] = "/tmp/tessavaron-http-file-XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  // Reads from offset 0 with pread, up to 400,000 bytes, room for the whole 300,000-byte body.
  const auto contents = [&] {
    std::string bytes(400'000, '\0');
    const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
  };
  // Empties the file and rewinds it before the next transfer writes into it.
  const auto restart = [&] {
    ASSERT_EQ(::ftruncate(fd, 0), 0) << "truncate";
    ::lseek(fd, 0, SEEK_SET);
  };

  std::optional<std::uint64_t> announced;
  std::size_t chunks = 0;
  // The first callback receives the announced length and the second adds each chunk's size, so
  // both should equal the body size.
  HttpBodyEvents events{[&](std::optional<std::uint64_t> length) { announced = length; },
                        [&](std::size_t length) { chunks += length; }};
  auto whole = http_get_to_file(server.url("/big"), fd, short_options(), events);
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->size, body.size());
  EXPECT_FALSE(whole->truncated);
  EXPECT_EQ(contents(), body);
  EXPECT_EQ(announced, body.size());
  EXPECT_EQ(chunks, body.size());

  // Over the limit: refused before the first byte when announced, cut at the limit when not.
  auto limited = short_options();
  limited.max_bytes = 100'000;
  for (const char* target : {"/big", "/unannounced"}) {
    restart();
    auto cut = http_get_to_file(server.url(target), fd, limited);
    ASSERT_TRUE(cut.ok()) << target << ": " << cut.error();
    EXPECT_TRUE(cut->truncated) << target;
    // Either way nothing past the limit reaches the file, and the file holds exactly the reported
    // size.
    EXPECT_LE(cut->size, limited.max_bytes) << target;
    EXPECT_EQ(contents().size(), cut->size) << target;
  }

  restart();
  auto quick = short_options();
  quick.timeout = SHORT_TIMEOUT;
  // The three-second stall after 1000 bytes outlasts SHORT_TIMEOUT.
  auto timed_out = http_get_to_file(server.url("/stalling"), fd, quick);
  ASSERT_FALSE(timed_out.ok());
  EXPECT_THAT(timed_out.error(), HasSubstr("timed out"));

  // A descriptor that cannot be written fails the request with the system's text.
  ::close(fd);
  ::unlink(name);
  // /dev/null opened read-only cannot be written, so the transfer fails with the system's text for
  // a bad descriptor.
  const int read_only = ::open("/dev/null", O_RDONLY);
  auto unwritable = http_get_to_file(server.url("/big"), read_only, short_options());
  ::close(read_only);
  ASSERT_FALSE(unwritable.ok());
  EXPECT_THAT(unwritable.error(), HasSubstr("Bad file descriptor"));
}

}  // namespace
}  // namespace tessavaron
