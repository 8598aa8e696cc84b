#include "server/routes/pages.hpp"

#include <gtest/gtest.h>

#include "embedded/viewer_script_js.hpp"
#include "server/routes/server_fixture.hpp"
#include "support/http_client.hpp"

namespace tessavaron::server {
namespace {

using testing::http_get;
using testing::HttpReply;
using testing::RunningServer;

std::string block() { return script_block(embedded::viewer_script_js); }

TEST(DeckPage, InsertsTheScriptBeforeTheLastClosingBodyTagWhateverItsCase) {
  struct Case {
    std::string deck;
    std::string expected;
  };
  const Case cases[] = {
      {"<html><body>x</body></html>", "<html><body>x\n" + block() + "\n</body></html>"},
      {"<HTML><BODY>x</BODY></HTML>", "<HTML><BODY>x\n" + block() + "\n</BODY></HTML>"},
      {"<body>x</BoDy></html>", "<body>x\n" + block() + "\n</BoDy></html>"},
      {"<body><script>var s='</body>';</script></body>",
       "<body><script>var s='</body>';</script>\n" + block() + "\n</body>"},
      {"<div class=\"slide\">no end tag", "<div class=\"slide\">no end tag\n" + block()},
      {"", "\n" + block()},
      // Letters whose lower-case form is longer in bytes (U+0130) must not shift the position.
      {"<body>\xC4\xB0stanbul \xE1\xBA\x9E</body>",
       "<body>\xC4\xB0stanbul \xE1\xBA\x9E\n" + block() + "\n</body>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(insert_viewer_script(c.deck, embedded::viewer_script_js), c.expected) << c.deck;
  }
}

TEST(DeckPage, ScriptBlockWrapsTheScriptOnItsOwnLines) {
  EXPECT_EQ(script_block("go();"), "<script>\ngo();\n</script>");
}

class ServedPages : public ::testing::Test {
 protected:
  RunningServer server;
};

TEST_F(ServedPages, DeckPageIsTheSameAtEveryAddressAndIgnoresTheQuery) {
  const std::string deck = "<html><body><div class=\"slide\">A</div></body></html>";
  server.load_deck("/tmp/deck.html", deck);
  const std::string expected = insert_viewer_script(deck, embedded::viewer_script_js);
  for (const char* target :
       {"/", "/presentation", "/?preview=true&slide=3", "/presentation?slide=1"}) {
    const HttpReply reply = http_get(server.port(), target);
    EXPECT_EQ(reply.status, 200u) << target;
    EXPECT_EQ(reply.header("content-type"), "text/html; charset=utf-8") << target;
    EXPECT_EQ(reply.body, expected) << target;
    EXPECT_FALSE(reply.has_header("cache-control")) << target;
  }
}

TEST_F(ServedPages, DeckPageWithoutADeckIsNotFound) {
  const HttpReply reply = http_get(server.port(), "/");
  EXPECT_EQ(reply.status, 404u);
  EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(reply.body, "No presentation loaded");
}

TEST_F(ServedPages, DeckPageFollowsTheSessionNotTheRouter) {
  server.load_deck("/tmp/a.html", "<body>first</body>");
  EXPECT_NE(http_get(server.port(), "/").body.find("first"), std::string::npos);
  server.load_deck("/tmp/b.html", "<body>second</body>");
  EXPECT_NE(http_get(server.port(), "/").body.find("second"), std::string::npos);
  server.unload_deck();
  EXPECT_EQ(http_get(server.port(), "/").status, 404u);
  EXPECT_EQ(http_get(server.port(), "/audience").status, 200u);
}

TEST_F(ServedPages, AudiencePageIsServedWithOrWithoutADeck) {
  const HttpReply reply = http_get(server.port(), "/audience");
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(reply.body, AUDIENCE_PAGE);
  EXPECT_NE(reply.body.find("<iframe id=\"s\" src=\"/\""), std::string::npos);
  EXPECT_NE(reply.body.find("<title>Tessavaron</title>"), std::string::npos);
}

}  // namespace
}  // namespace tessavaron::server
