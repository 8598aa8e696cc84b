#include "server/routes/deck_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "server/routes/server_fixture.hpp"
#include "support/http_client.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::server {
namespace {

namespace fs = std::filesystem;
using testing::http_get;
using testing::HttpReply;

TEST(ContentTypes, ByExactExtension) {
  struct Case {
    std::optional<std::string_view> extension;
    const char* type;
  };
  const Case cases[] = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"js", "application/javascript; charset=utf-8"},
      {"mjs", "application/javascript; charset=utf-8"},
      {"json", "application/json; charset=utf-8"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"svg", "image/svg+xml"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
      {"pdf", "application/pdf"},
      {"PNG", "application/octet-stream"},
      {"Html", "application/octet-stream"},
      {"txt", "application/octet-stream"},
      {"", "application/octet-stream"},
      {std::nullopt, "application/octet-stream"},
      {"\xff", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(content_type_for(c.extension), c.type) << c.extension.value_or("(none)");
  }
}

TEST(FileNames, SplitLikePathExtensions) {
  struct Case {
    const char* name;
    const char* stem;
    std::optional<std::string_view> extension;
  };
  const Case cases[] = {
      {"a.png", "a", "png"},      {"a.b.png", "a.b", "png"},        {".png", ".png", std::nullopt},
      {".a.png", ".a", "png"},    {"plain", "plain", std::nullopt}, {"a.", "a", ""},
      {"..", "..", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parts = split_file_name(c.name);
    EXPECT_EQ(parts.stem, c.stem) << c.name;
    EXPECT_EQ(parts.extension, c.extension) << c.name;
  }
}

TEST(Containment, ComparesWholeComponents) {
  EXPECT_TRUE(is_within("/decks/talk/a.png", "/decks/talk"));
  EXPECT_TRUE(is_within("/decks/talk", "/decks/talk"));
  EXPECT_FALSE(is_within("/decks/talk-old/a.png", "/decks/talk"));
  EXPECT_FALSE(is_within("/decks/tal", "/decks/talk"));
  EXPECT_FALSE(is_within("/etc/passwd", "/decks/talk"));
  EXPECT_TRUE(is_within("/x", "/"));
}

TEST(DeckFolder, IsTheParentAsWritten) {
  EXPECT_EQ(deck_folder("/decks/talk/deck.html"), fs::path("/decks/talk"));
  EXPECT_EQ(deck_folder("/deck.html"), fs::path("/"));
  EXPECT_EQ(deck_folder("deck.html"), fs::path(""));
  EXPECT_EQ(deck_folder("/"), std::nullopt);
  EXPECT_EQ(deck_folder(""), std::nullopt);
}

// A deck folder beside a sibling whose name begins with the deck folder's name, and a secret
// outside both.
class ServedDeckFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    deck_dir_ = root_.path() / "talk";
    testing::write_file(deck_dir_ / "deck.html", "<body></body>");
    testing::write_file(deck_dir_ / "images" / "a.png", "\x89PNG fake");
    testing::write_file(deck_dir_ / "PHOTO.PNG", "upper");
    testing::write_file(deck_dir_ / "style.css", "body{}");
    testing::write_file(deck_dir_ / "caf\xC3\xA9 menu.txt", "accented");
    fs::create_directories(deck_dir_ / "assets");
    testing::write_file(root_.path() / "talk-old" / "old.txt", "sibling");
    testing::write_file(root_.path() / "secret.txt", "secret");
    fs::create_symlink(root_.path() / "secret.txt", deck_dir_ / "leak.txt");
    fs::create_symlink(root_.path() / "missing.txt", deck_dir_ / "dangling.txt");
    fs::create_symlink(deck_dir_ / "style.css", deck_dir_ / "inner-link.css");
    server_.load_deck(deck_dir_ / "deck.html", "<body></body>");
  }

  testing::TempDir root_;
  fs::path deck_dir_;
  testing::RunningServer server_;
};

TEST_F(ServedDeckFiles, ServesFilesOfTheDeckFolderWithTheirType) {
  struct Case {
    std::string target;
    const char* body;
    const char* type;
  };
  const Case cases[] = {
      {"/slides/images/a.png", "\x89PNG fake", "image/png"},
      {"/slides/PHOTO.PNG", "upper", "application/octet-stream"},
      {"/slides/style.css", "body{}", "text/css; charset=utf-8"},
      {"/slides/./images/../style.css", "body{}", "text/css; charset=utf-8"},
      {"/slides/images%2Fa.png", "\x89PNG fake", "image/png"},
      {"/slides/caf%C3%A9%20menu.txt", "accented", "application/octet-stream"},
      {"/slides/inner-link.css", "body{}", "text/css; charset=utf-8"},
      {"/slides/deck.html?v=2", "<body></body>", "text/html; charset=utf-8"},
      {"/slides/" + (deck_dir_ / "style.css").string(), "body{}", "text/css; charset=utf-8"},
  };
  testing::HttpClient client(server_.port());
  for (const auto& c : cases) {
    const HttpReply reply = client.get(c.target);
    EXPECT_EQ(reply.status, 200u) << c.target;
    EXPECT_EQ(reply.body, c.body) << c.target;
    EXPECT_EQ(reply.header("content-type"), c.type) << c.target;
    EXPECT_FALSE(reply.has_header("cache-control")) << c.target;
  }
}

TEST_F(ServedDeckFiles, NothingOutsideTheDeckFolderIsServed) {
  const std::string secret = (root_.path() / "secret.txt").string();
  struct Case {
    std::string target;
    unsigned status;
    const char* body;
  };
  const Case cases[] = {
      {"/slides/../secret.txt", 403, "Access denied"},
      {"/slides/%2e%2e/secret.txt", 403, "Access denied"},
      {"/slides/%2E%2E%2Fsecret.txt", 403, "Access denied"},
      {"/slides/images/..%2F..%2Fsecret.txt", 403, "Access denied"},
      {"/slides/../talk-old/old.txt", 403, "Access denied"},
      {"/slides/" + secret, 403, "Access denied"},
      {"/slides/%2F" + secret.substr(1), 403, "Access denied"},
      {"/slides/leak.txt", 403, "Access denied"},
      {"/slides/../missing.txt", 404, "File not found"},
      {"/slides/%2e%2e/missing.txt", 404, "File not found"},
      {"/slides/dangling.txt", 404, "File not found"},
      {"/slides/nope.png", 404, "File not found"},
      {"/slides/assets", 404, "File not found"},
      {"/slides/images/", 404, "File not found"},
      {"/slides/style.css%00.png", 404, "File not found"},
      {"/slides/%ff.png", 400, nullptr},
  };
  testing::HttpClient client(server_.port());
  for (const auto& c : cases) {
    const HttpReply reply = client.get(c.target);
    EXPECT_EQ(reply.status, c.status) << c.target;
    if (c.body) {
      EXPECT_EQ(reply.body, c.body) << c.target;
    }
    EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8") << c.target;
    EXPECT_EQ(reply.body.find("secret"), std::string::npos) << c.target;
  }
}

TEST_F(ServedDeckFiles, ReadsTheDiskOnEveryRequestAndAnswersWithoutADeck) {
  testing::write_file(deck_dir_ / "live.txt", "one");
  EXPECT_EQ(http_get(server_.port(), "/slides/live.txt").body, "one");
  testing::write_file(deck_dir_ / "live.txt", "two");
  EXPECT_EQ(http_get(server_.port(), "/slides/live.txt").body, "two");
  server_.unload_deck();
  const HttpReply reply = http_get(server_.port(), "/slides/live.txt");
  EXPECT_EQ(reply.status, 404u);
  EXPECT_EQ(reply.body, "No presentation loaded");
}

TEST_F(ServedDeckFiles, AMissingDeckFolderStillAnswersNotFoundForMissingFiles) {
  server_.load_deck(root_.path() / "gone" / "deck.html", "<body></body>");
  EXPECT_EQ(http_get(server_.port(), "/slides/x.png").body, "File not found");
  // An existing target with a base that cannot be resolved is the server's fault.
  EXPECT_EQ(http_get(server_.port(), "/slides/" + (deck_dir_ / "style.css").string()).body,
            "Base dir error");
}

TEST_F(ServedDeckFiles, ServesLargeFilesWhole) {
  std::string big(3 * 1024 * 1024 + 7, 'z');
  big[12345] = 'q';
  testing::write_file(deck_dir_ / "big.mp4", big);
  const HttpReply reply = http_get(server_.port(), "/slides/big.mp4");
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.header("content-type"), "video/mp4");
  EXPECT_EQ(reply.body, big);
}

}  // namespace
}  // namespace tessavaron::server
