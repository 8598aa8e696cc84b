/*
 * Tests download_presentation end to end against local HTTP servers: a deck is fetched over http
 * or https, checked for scheme, status, content type, size, UTF-8 and its own slide format, and
 * stored in a per-URL folder, named by download_folder, inside the temporary folder, under a name
 * download_name derives. The fixture points TMPDIR at a fresh folder for each test, so counting
 * files there shows what a download left behind. Several tests dispatch the command with a
 * callback to show that slow downloads answer later and hold up no other command.
 */
#include "slides/deck_download.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "lib/runtime.hpp"
#include "server/routes/server_fixture.hpp"
#include "slides/library_fixture.hpp"
#include "support/http_client.hpp"
#include "support/local_http_server.hpp"
#include "support/program_commands.hpp"
#include "support/wait.hpp"

namespace tessavaron::slides {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::LocalHttpServer;
using testing::ScriptedResponse;
using ::testing::StartsWith;

// Passes every check: the generator meta marks the program's own format, there are two slide divs,
// and the non-ASCII text is valid UTF-8.
const std::string DECK =
    "<!doctype html><html><head><meta name=\"generator\" content=\"tessavaron 1.2\"></head><body>"
    "<div class=\"slide\">Grüße</div><div class=\"slide\">Two</div></body></html>";

// Far shorter than the 30-second delays and stalls it is used against, so the time-out tests end
// quickly.
constexpr std::chrono::milliseconds SHORT_TIMEOUT{300};

// Downloads go to the temporary folder; each test gets its own.
class DeckDownload : public testing::LibraryTest {
 protected:
  // temp_ is declared before tmpdir_ and so built first; its path exists by the time TMPDIR is
  // pointed at it.
  DeckDownload() : tmpdir_("TMPDIR", temp_.path().string()) {}

  const fs::path& temp_folder() const { return temp_.path(); }
  // Counts regular files at any depth, since each download lands in its own subfolder; folders are
  // not counted.
  std::size_t files_in_temp_folder() const {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(temp_.path())) {
      count += entry.is_regular_file() ? 1 : 0;
    }
    return count;
  }
  // Ten seconds is ample for every scripted server here that is meant to answer.
  Result<std::string> download(const std::string& url) {
    DownloadOptions options;
    options.timeout = std::chrono::seconds(10);
    return download_presentation(url, options);
  }
  // Records a test failure if the download succeeds and returns an empty string then, so callers
  // compare error text only.
  std::string download_error(const std::string& url) {
    auto result = download(url);
    EXPECT_FALSE(result.ok()) << url << " gave " << (result.ok() ? *result : "");
    return result.ok() ? "" : result.error();
  }

  LocalHttpServer server_;

 private:
  testing::TempDir temp_;
  testing::ScopedEnv tmpdir_;
};

// The query stays in the URL given to download_folder, so the folder follows the URL as given; the
// file name drops the query and gains the tessavaron- prefix.
TEST_F(DeckDownload, StoresTheDeckInTheTemporaryFolderThroughTheCommand) {
  server_.on("/decks/talk.html", 200, DECK, "text/html; charset=utf-8");
  std::string url = server_.url("/decks/talk.html?v=2");
  CommandReply reply = call("download_presentation", {{"url", url}});
  ASSERT_TRUE(reply.ok) << reply.json;
  const fs::path expected = download_folder(temp_folder(), url) / "tessavaron-talk.html";
  EXPECT_EQ(reply.json, json::Json(expected.string()).dump());
  EXPECT_EQ(testing::read_file(expected), DECK);
  // The folder name is the prefix plus 64 characters derived from the URL.
  EXPECT_EQ(expected.parent_path().filename().string().size(),
            std::string("tessavaron-").size() + 64);
  // owner_all alone is mode 0700: only the owner may list or enter the folder.
  EXPECT_EQ(fs::status(expected.parent_path()).permissions(), fs::perms::owner_all);
}

// A server that sends 8 bytes a second keeps a download going for the whole of its time-out. The
// call hands the wait off and returns: every other command, the library's own included, answers
// meanwhile, and so does a second download.
TEST_F(DeckDownload, ATricklingDownloadHoldsNoOtherCommand) {
  // Held by pointer so the test can destroy the server mid-body and so cut the download.
  auto trickling = std::make_unique<LocalHttpServer>();
  ScriptedResponse slow;
  slow.headers.emplace_back("Content-Type", "text/html");
  slow.body = DECK;
  // At 8 bytes a second DECK takes many seconds to arrive in full.
  slow.trickle_bytes = 8;
  slow.trickle_every = std::chrono::seconds(1);
  trickling->on("/slow.html", slow);
  server_.on("/quick.html", 200, DECK, "text/html");

  CommandContext context;
  context.runtime = Runtime::create(1, 1);
  // The callback fulfils the promise, so the future shows whether the reply has come yet.
  auto settled = std::make_shared<std::promise<CommandReply>>();
  std::future<CommandReply> slow_reply = settled->get_future();
  testing::program_commands().dispatch(
      "download_presentation", json::Json{{"url", trickling->url("/slow.html")}}, context,
      [settled](CommandReply reply) { settled->set_value(std::move(reply)); });
  // Once the server holds the request the download is under way; a reply not yet ready then shows
  // that dispatch returned without waiting.
  ASSERT_TRUE(testing::eventually([&] { return !trickling->requests().empty(); }));
  EXPECT_EQ(slow_reply.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the call waited for the download";

  // Library commands answer while the slow download is still pending.
  EXPECT_EQ(ok_json("get_recent_files"), "[]");
  const fs::path deck = scratch() / "talk.html";
  testing::write_file(deck, DECK);
  EXPECT_EQ(ok_json("add_recent_file", {{"path", deck.string()}, {"slideCount", 2}}), "null");
  // A second download through the same context finishes while the first still trickles.
  CommandReply quick =
      testing::call("download_presentation", {{"url", server_.url("/quick.html")}}, context);
  EXPECT_TRUE(quick.ok) << quick.json;
  EXPECT_EQ(slow_reply.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the trickle ended before the other commands were answered";

  // The server goes away mid-body: the download answers once, with the cause.
  trickling.reset();
  // Destroying the server ends the body early; the pending download must then answer, within
  // REPLY_LIMIT, with a failure.
  ASSERT_EQ(slow_reply.wait_for(testing::REPLY_LIMIT), std::future_status::ready);
  const CommandReply ended = slow_reply.get();
  EXPECT_FALSE(ended.ok);
  EXPECT_THAT(ended.json, HasSubstr("Failed to "));
  // The broken download leaves no partial file behind.
  EXPECT_EQ(files_in_temp_folder(), 1u) << "only the quick download is stored";
}

TEST_F(DeckDownload, SameNameDecksFromTwoAddressesKeepApartFilesAndNotes) {
  server_.on("/alice/talk.html", 200, DECK + "<!-- alice -->", "text/html");
  server_.on("/bob/talk.html", 200, DECK + "<!-- bob -->", "text/html");
  auto alice = download(server_.url("/alice/talk.html"));
  auto bob = download(server_.url("/bob/talk.html"));
  ASSERT_TRUE(alice.ok() && bob.ok());
  // Both files share a name but lie in different folders, since the folder follows the whole URL.
  EXPECT_NE(*alice, *bob);
  EXPECT_EQ(fs::path(*alice).filename(), "tessavaron-talk.html");
  EXPECT_EQ(fs::path(*bob).filename(), "tessavaron-talk.html");
  EXPECT_EQ(testing::read_file(*alice), DECK + "<!-- alice -->");
  EXPECT_EQ(testing::read_file(*bob), DECK + "<!-- bob -->");

  ASSERT_TRUE(call("save_note", {{"filePath", *alice}, {"slideIndex", 0}, {"text", "mine"}}).ok);
  EXPECT_EQ(ok_json("load_notes", {{"filePath", *alice}}), R"({"0":"mine"})");
  // Notes are kept by file path, so the note saved for alice's copy does not show for bob's.
  EXPECT_EQ(ok_json("load_notes", {{"filePath", *bob}}), "{}");
}

TEST_F(DeckDownload, ADownloadedDecksPageReachesNothingElseInTheTemporaryFolder) {
  // A file beside the download folders, in the temporary folder itself.
  testing::write_file(temp_folder() / "secret.txt", "another program's file");
  server_.on("/talk.html", 200, DECK, "text/html");
  auto deck = download(server_.url("/talk.html"));
  ASSERT_TRUE(deck.ok()) << deck.error();
  testing::RunningServer presenting;
  presenting.load_deck(*deck, DECK);
  // The deck is served from its own folder: its name is found, the sibling secret.txt is not.
  EXPECT_EQ(testing::http_get(presenting.port(), "/slides/tessavaron-talk.html").status, 200u);
  EXPECT_EQ(testing::http_get(presenting.port(), "/slides/secret.txt").status, 404u);
  // A plain and a percent-encoded .. climb are both refused with 403 and leak nothing of the file.
  for (const char* climb : {"/slides/../secret.txt", "/slides/%2E%2E/secret.txt"}) {
    const testing::HttpReply reply = testing::http_get(presenting.port(), climb);
    EXPECT_EQ(reply.status, 403u) << climb;
    EXPECT_EQ(reply.body.find("another program"), std::string::npos) << climb;
  }
}

TEST_F(DeckDownload, RefusesAFolderNameSomeoneElseTookFirst) {
  const std::string url = server_.url("/talk.html");
  server_.on("/talk.html", 200, DECK, "text/html");
  const fs::path elsewhere = temp_folder() / "elsewhere";
  fs::create_directories(elsewhere);
  // A symbolic link made at the folder's path before the download is refused rather than followed,
  // and nothing is written to its target.
  fs::create_directory_symlink(elsewhere, download_folder(temp_folder(), url));
  EXPECT_THAT(download_error(url), StartsWith("Failed to write temp file: "));
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // A folder of our own left open to others is closed again.
  fs::remove(download_folder(temp_folder(), url));
  fs::create_directory(download_folder(temp_folder(), url));
  // fs::perms::all is mode 0777; the download succeeds and narrows it to 0700.
  fs::permissions(download_folder(temp_folder(), url), fs::perms::all);
  ASSERT_TRUE(download(url).ok());
  EXPECT_EQ(fs::status(download_folder(temp_folder(), url)).permissions(), fs::perms::owner_all);
}

TEST_F(DeckDownload, ReplacesTheSameFileOnASecondDownload) {
  server_.on("/talk.html", 200, DECK, "text/html");
  ASSERT_TRUE(download(server_.url("/talk.html")).ok());
  std::string changed = DECK + "<!-- v2 -->";
  // Scripting the same path again serves the changed body on the next request.
  server_.on("/talk.html", 200, changed, "text/html");
  auto second = download(server_.url("/talk.html"));
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(testing::read_file(*second), changed);
  // The second download overwrites the file in the same folder rather than adding one.
  EXPECT_EQ(files_in_temp_folder(), 1u);
}

TEST_F(DeckDownload, RefusesOtherSchemes) {
  for (const char* url :
       {"HTTP://example.com/a.html", " http://example.com/a.html", "/home/me/a.html",
        "ftp://example.com/a.html", "file:///etc/passwd", ""}) {
    EXPECT_EQ(download_error(url), "URL must start with http:// or https://") << url;
  }
  // Refused URLs are never fetched.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(DeckDownload, ReportsFetchFailures) {
  server_.on("/missing.html", 404, "nope", "text/html");
  server_.on("/broken.html", 503, "", "text/html");
  EXPECT_EQ(download_error(server_.url("/missing.html")), "Failed to fetch URL: http status: 404");
  EXPECT_EQ(download_error(server_.url("/broken.html")), "Failed to fetch URL: http status: 503");

  // r0 leads to r1 and so on up to r11, eleven hops in all; the download fails before reaching the
  // deck.
  for (int i = 0; i < 11; ++i) {
    server_.redirect("/r" + std::to_string(i), "/r" + std::to_string(i + 1));
  }
  server_.on("/r11", 200, DECK, "text/html");
  EXPECT_THAT(download_error(server_.url("/r0")), StartsWith("Failed to fetch URL: "));
  // None of these failures stores a file.
  EXPECT_EQ(files_in_temp_folder(), 0u);

  std::string closed;
  {
    // Destroyed at the end of the block, leaving its address with nothing listening.
    LocalHttpServer gone;
    closed = gone.url("/a.html");
  }
  EXPECT_THAT(download_error(closed), StartsWith("Failed to fetch URL: "));
}

TEST_F(DeckDownload, FollowsRedirectsAndNamesTheFileAfterTheUrlAsGiven) {
  server_.redirect("/start.html", "/middle");
  // The second hop goes to a full URL rather than a path; the file is still named after the first
  // URL.
  server_.redirect("/middle", server_.url("/final/real-name.html"));
  server_.on("/final/real-name.html", 200, DECK, "text/html");
  auto path = download(server_.url("/start.html"));
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(fs::path(*path).filename(), "tessavaron-start.html");
}

TEST_F(DeckDownload, TimesOutOnASilentServer) {
  ScriptedResponse silent;
  // Thirty seconds against the 300 ms time-out: no head ever arrives in time.
  silent.delay = std::chrono::seconds(30);
  server_.on("/slow.html", silent);
  ScriptedResponse stalling;
  stalling.headers.emplace_back("Content-Type", "text/html");
  stalling.body = DECK;
  stalling.stall_after_bytes = 10;
  stalling.stall = std::chrono::seconds(30);
  server_.on("/stalls.html", stalling);

  DownloadOptions options;
  options.timeout = SHORT_TIMEOUT;
  auto silent_result = download_presentation(server_.url("/slow.html"), options);
  ASSERT_FALSE(silent_result.ok());
  // A wait for the head counts as a fetch failure whose text mentions the time-out.
  EXPECT_THAT(silent_result.error(), StartsWith("Failed to fetch URL: "));
  EXPECT_THAT(silent_result.error(), HasSubstr("timed out"));

  // The head arrived; the body never finished.
  auto stalled = download_presentation(server_.url("/stalls.html"), options);
  ASSERT_FALSE(stalled.ok());
  // A stall in the body counts as a read failure instead.
  EXPECT_THAT(stalled.error(), StartsWith("Failed to read response: "));
  EXPECT_EQ(files_in_temp_folder(), 0u);
}

TEST_F(DeckDownload, AppliesTheContentTypeRule) {
  struct Case {
    std::string path;
    std::optional<std::string> content_type;
    bool accepted;
  };
  // The media type matches regardless of case, with parameters or within a list; a missing or
  // empty type passes; application/octet-stream passes only when the URL ends in .html or .htm;
  // other types fail.
  const Case cases[] = {
      {"/a", "TEXT/HTML; charset=UTF-8", true},
      {"/b", std::nullopt, true},
      {"/c", "", true},
      {"/d", "application/xhtml+xml, text/html", true},
      {"/e.html", "application/octet-stream", true},
      {"/f.htm", "application/octet-stream", true},
      {"/g", "application/octet-stream", false},
      {"/h", "application/json", false},
      {"/i", "text/html\xC3\xA9", true},  // not visible ASCII: counts as no content type
      {"/j", "text/plain\x01", true},
  };
  for (const auto& [path, type, accepted] : cases) {
    server_.on(path, 200, DECK, type);
    auto result = download(server_.url(path));
    if (accepted) {
      EXPECT_TRUE(result.ok()) << path << ": " << result.error();
    } else {
      ASSERT_FALSE(result.ok()) << path;
      EXPECT_EQ(result.error(), "URL does not appear to be an HTML file") << path;
    }
  }
  // The ending counts on the whole URL, query included.
  server_.on("/raw.html", 200, DECK, "application/octet-stream");
  // raw.html?raw=1 ends in =1, not .html, so octet-stream is refused; raw.html?x=.html ends in
  // .html and passes.
  EXPECT_EQ(download_error(server_.url("/raw.html?raw=1")),
            "URL does not appear to be an HTML file");
  EXPECT_TRUE(download(server_.url("/raw.html?x=.html")).ok());
}

// The type is judged on the head, before any of the body is read: a body that is no deck is
// refused for its type however it goes on, and a slow one does not hold the download.
TEST_F(DeckDownload, JudgesTheContentTypeBeforeReadingTheBody) {
  ScriptedResponse breaks_off;
  // The head promises 100000 bytes but the body is far shorter; the answer is still the type
  // error, not a read error.
  breaks_off.headers = {{"Content-Type", "application/pdf"}, {"Content-Length", "100000"}};
  breaks_off.body = "%PDF-1.7 and then the line goes dead";
  server_.on("/breaks-off", breaks_off);
  ScriptedResponse drips;
  drips.headers.emplace_back("Content-Type", "application/zip");
  drips.body = std::string(600, 'z');
  // 600 bytes at one a second would outlast the ten-second time-out, so a type error rather than a
  // read failure shows the body was never waited for.
  drips.trickle_bytes = 1;
  drips.trickle_every = std::chrono::seconds(1);
  server_.on("/drips", drips);

  for (const char* path : {"/breaks-off", "/drips"}) {
    EXPECT_EQ(download_error(server_.url(path)), "URL does not appear to be an HTML file") << path;
  }
  EXPECT_EQ(files_in_temp_folder(), 0u);
}

// Every download waits on its own: four servers that drip a byte a second (each for longer than
// the download's time-out) leave a fifth download of a good deck to finish at once, and each of
// the four still answers, with its cause, when its server goes away.
TEST_F(DeckDownload, DownloadsDoNotWaitBehindOneAnother) {
  CommandContext context;
  context.runtime = Runtime::create(1, 1);
  std::vector<std::unique_ptr<LocalHttpServer>> dripping;
  std::vector<std::future<CommandReply>> dripped;
  // Each dripping server is scripted and its download dispatched at once, its reply awaited
  // through a promise.
  for (int i = 0; i < 4; ++i) {
    auto& server = *dripping.emplace_back(std::make_unique<LocalHttpServer>());
    ScriptedResponse drip;
    drip.headers.emplace_back("Content-Type", "text/html");
    drip.body = DECK;
    drip.trickle_bytes = 1;
    drip.trickle_every = std::chrono::seconds(1);
    server.on("/drip.html", drip);
    auto settled = std::make_shared<std::promise<CommandReply>>();
    dripped.push_back(settled->get_future());
    testing::program_commands().dispatch(
        "download_presentation", json::Json{{"url", server.url("/drip.html")}}, context,
        [settled](CommandReply reply) { settled->set_value(std::move(reply)); });
  }
  for (const auto& server : dripping) {
    // Waits until all four requests have reached their servers, so all four downloads are under
    // way.
    ASSERT_TRUE(testing::eventually([&] { return !server->requests().empty(); }));
  }

  server_.on("/good.html", 200, DECK, "text/html");
  // The good deck finishes while every dripping reply is still pending.
  const CommandReply good =
      testing::call("download_presentation", {{"url", server_.url("/good.html")}}, context);
  EXPECT_TRUE(good.ok) << good.json;
  for (auto& reply : dripped) {
    EXPECT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "a dripping download ended before the good one";
  }

  // Destroying the servers ends each body; each reply is a JSON string, hence the leading quote in
  // the expected text.
  dripping.clear();
  for (auto& reply : dripped) {
    ASSERT_EQ(reply.wait_for(testing::REPLY_LIMIT), std::future_status::ready);
    const CommandReply ended = reply.get();
    EXPECT_FALSE(ended.ok);
    EXPECT_THAT(ended.json, StartsWith("\"Failed to read response: "));
  }
}

// A deck that does not fit the limit is refused, never stored cut short (which would present its
// first slides only, as if that were the deck); one of exactly the limit is taken whole.
TEST_F(DeckDownload, ADeckLargerThanTheLimitIsRefusedAndNothingIsStored) {
  // Three slides, padded with two-byte characters so that the limit falls between the second
  // and the third, between two characters or inside one.
  auto padded_to = [](std::size_t total, bool cut_inside) {
    // The third slide closes the comment opened after the second, so the padding between them is
    // comment text.
    const std::string last_slide = "--><div class=\"slide\">Three</div></body></html>";
    std::string body = DECK.substr(0, DECK.find("</body>")) + "<!--";
    // Afterwards the limit minus the size is odd exactly when cut_inside is set; the two-byte é
    // characters keep that parity, so the limit falls inside an é when cut_inside is set and
    // between two otherwise.
    if (((DOWNLOAD_BODY_LIMIT - body.size()) % 2 == 1) != cut_inside) {
      body += "x";
    }
    // Adds é while the last slide still fits after it, stopping at most one byte short of total.
    while (body.size() + 2 + last_slide.size() <= total) {
      body += "\xC3\xA9";
    }
    // Pads with at most one x, so the body plus the last slide is exactly total bytes.
    body.resize(total - last_slide.size(), 'x');
    return body + last_slide;
  };
  struct Case {
    const char* path;
    std::string body;
  };
  // At 12,000,000 bytes the limit falls in the é padding between the second and third slides; at
  // one byte over the limit only the final > lies beyond it.
  const Case too_large[] = {
      {"/between.html", padded_to(12'000'000, false)},
      {"/inside.html", padded_to(12'000'000, true)},
      {"/one-more.html", padded_to(DOWNLOAD_BODY_LIMIT + 1, false)},
  };
  for (const auto& c : too_large) {
    server_.on(c.path, 200, c.body, "text/html");
    EXPECT_EQ(download_error(server_.url(c.path)),
              "Failed to read response: the deck is larger than 10,000,000 bytes")
        << c.path;
    // Without a length announced, the body ends only when the server closes.
    ScriptedResponse unannounced{.headers = {{"Content-Type", "text/html"}}, .body = c.body};
    // The same bodies again without Content-Length, so the size check cannot rely on an announced
    // length.
    unannounced.omit_content_length = true;
    server_.on(std::string("/unannounced") + c.path, unannounced);
    EXPECT_EQ(download_error(server_.url(std::string("/unannounced") + c.path)),
              "Failed to read response: the deck is larger than 10,000,000 bytes")
        << c.path;
  }
  EXPECT_EQ(files_in_temp_folder(), 0u);

  // Exactly DOWNLOAD_BODY_LIMIT bytes is stored in full.
  const std::string exact = padded_to(DOWNLOAD_BODY_LIMIT, false);
  ASSERT_EQ(exact.size(), DOWNLOAD_BODY_LIMIT);
  server_.on("/exact.html", 200, exact, "text/html");
  auto whole = download(server_.url("/exact.html"));
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(testing::read_file(*whole), exact);
}

TEST_F(DeckDownload, RefusesBytesThatAreNotUtf8) {
  std::string latin1 = DECK;
  // Puts single high bytes in place of the two-byte UTF-8 letters, as the declared iso-8859-1
  // charset would.
  latin1.replace(latin1.find("Grüße"), std::string("Grüße").size(),
                 "Gr\xFC\xDF"
                 "e");
  server_.on("/latin1.html", 200, latin1, "text/html; charset=iso-8859-1");
  // The declared charset does not help: bytes that are not UTF-8 fail the read.
  EXPECT_THAT(download_error(server_.url("/latin1.html")), StartsWith("Failed to read response: "));
  EXPECT_EQ(files_in_temp_folder(), 0u);
}

TEST_F(DeckDownload, AcceptsOnlyDecksOfTheOwnFormatWithSlides) {
  struct Case {
    const char* path;
    std::string body;
    const char* error;
  };
  // No slide elements gives the format error; slides without the generator meta are not the
  // program's own; the meta without slides gives the no-slides error.
  const Case cases[] = {
      {"/plain.html", "<html><body><p>hello</p></body></html>",
       R"(Not a supported slide format. The HTML must use <div class="slide"> or <section class="slide"> elements.)"},
      {"/unmarked.html", R"(<div class="slide">One</div>)",
       "This file is not a supported tessavaron presentation."},
      {"/sections.html", R"(<section class="slide">One</section>)",
       "This file is not a supported tessavaron presentation."},
      {"/empty.html", R"(<META NAME="GENERATOR" CONTENT="TESSAVARON"><p>nothing</p>)",
       "No slides found in the downloaded presentation."},
  };
  for (const auto& [path, body, error] : cases) {
    server_.on(path, 200, body, "text/html");
    EXPECT_EQ(download_error(server_.url(path)), error) << path;
  }
  // Tag and attribute names and the generator value match regardless of case, and a section slide
  // counts.
  server_.on("/upper.html", 200,
             R"(<META NAME="generator" content="Tessavaron"><section class="slide">A</section>)",
             "text/html");
  EXPECT_TRUE(download(server_.url("/upper.html")).ok());
  // Of all these decks only the last is stored.
  EXPECT_EQ(files_in_temp_folder(), 1u);
}

TEST(DownloadName, FollowsTheUrlsLastSegment) {
  struct Case {
    const char* url;
    const char* name;
  };
  // The name is the text after the URL's last slash, even one inside the query, with a trailing
  // query dropped; a fragment is kept; backslash, colon, asterisk, quote, angle brackets, bar and
  // tab become underscores; an empty segment, view?id=7 and a host with a port give
  // presentation.html, while a bare host gives itself.
  const Case cases[] = {
      {"https://example.com/decks/talk.html?v=2", "talk.html"},
      {"https://example.com/decks/", "presentation.html"},
      {"https://example.com/view?id=7", "presentation.html"},
      {"https://example.com/talk.html#intro", "talk.html#intro"},
      {"https://example.com", "example.com"},
      {"https://example.com/a\\b:c.html", "a_b_c.html"},
      {"https://example.com/we*ird\"<>|.html", "we_ird____.html"},
      {"https://example.com/tab\tname.html", "tab_name.html"},
      {"https://example.com/q.html?path=/x/y.html", "y.html"},
      {"https://example.com/..", ".."},
      {"https://localhost:9000", "presentation.html"},
  };
  for (const auto& [url, name] : cases) {
    EXPECT_EQ(download_name(url), name) << url;
  }
}

}  // namespace
}  // namespace tessavaron::slides
