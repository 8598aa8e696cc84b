/*
 * Checks how the server hands out the files of the loaded deck's folder. Pure helpers are tested
 * first: content type, file name splitting, containment and the deck folder. A running server is
 * then tested over real HTTP. The ServedDeckFiles fixture builds a temporary tree before each test
 * and loads the deck: the deck folder, a sibling whose name starts with the deck folder's name, a
 * secret beside both, links pointing in, out and nowhere, and hidden files at several depths.
 * Requests go both through "/slides/" and through paths outside the route table, which reach the
 * same files but answer every refusal with an empty 404.
 */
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

// Only an exact lowercase extension picks a type, so "PNG" and "Html" fall to
// application/octet-stream. So do unknown, empty and absent extensions and a lone non-ASCII byte.
TEST(ContentTypes, ByExactExtension) {
  struct Case {
    // Absent (nullopt) and empty are different cases here, and both give the fallback type.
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
    // An absent extension is printed as "(none)", so its failing row can be told apart from the
    // empty one.
    EXPECT_EQ(content_type_for(c.extension), c.type) << c.extension.value_or("(none)");
  }
}

// split_file_name cuts at the last dot, but a leading dot belongs to the stem. So ".png" has no
// extension, ".a.png" has stem ".a", "a." has an empty (not absent) extension, and ".." stays
// whole as a stem.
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

// is_within compares whole path components, not characters. "/decks/talk-old/a.png" starts with
// the text "/decks/talk" yet is outside it, the folder itself counts as within, and every absolute
// path is within "/".
TEST(Containment, ComparesWholeComponents) {
  struct Case {
    const char* path;
    const char* folder;
    bool within;
  };
  const Case cases[] = {
      {"/decks/talk/a.png", "/decks/talk", true},      {"/decks/talk", "/decks/talk", true},
      {"/decks/talk-old/a.png", "/decks/talk", false}, {"/decks/tal", "/decks/talk", false},
      {"/etc/passwd", "/decks/talk", false},           {"/x", "/", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_within(c.path, c.folder), c.within) << c.path << " in " << c.folder;
  }
}

// deck_folder takes the parent as written, without resolving it. A bare file name gives an empty
// path, and "/" or "" give nullopt rather than a folder.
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
  // write_file must create missing parent folders, since nothing else here makes images/, .git/,
  // .thumbs/ or talk-old/.
  void SetUp() override {
    deck_dir_ = root_.path() / "talk";
    testing::write_file(deck_dir_ / "deck.html", "<body></body>");
    testing::write_file(deck_dir_ / "images" / "a.png", "\x89PNG fake");
    testing::write_file(deck_dir_ / "PHOTO.PNG", "upper");
    testing::write_file(deck_dir_ / "style.css", "body{}");
    testing::write_file(deck_dir_ / "caf\xC3\xA9 menu.txt", "accented");
    // An existing but empty folder: a request naming a folder must be answered as missing, never
    // listed.
    fs::create_directories(deck_dir_ / "assets");
    testing::write_file(root_.path() / "talk-old" / "old.txt", "sibling");
    testing::write_file(root_.path() / "secret.txt", "secret");
    // leak.txt leads outside the deck folder and dangling.txt to a file that does not exist. The
    // tests expect 403 and 404 for them, while inner-link.css, which stays inside, is served.
    fs::create_symlink(root_.path() / "secret.txt", deck_dir_ / "leak.txt");
    fs::create_symlink(root_.path() / "missing.txt", deck_dir_ / "dangling.txt");
    fs::create_symlink(deck_dir_ / "style.css", deck_dir_ / "inner-link.css");
    // Hidden names at several depths, one of them (.ssh) outside the deck folder, so hidden checks
    // can be told apart from containment checks.
    testing::write_file(deck_dir_ / ".env", "TOKEN=hidden");
    testing::write_file(deck_dir_ / ".git" / "config", "[hidden]");
    testing::write_file(deck_dir_ / "images" / ".thumbs" / "a.png", "hidden thumb");
    testing::write_file(root_.path() / ".ssh" / "id_rsa", "hidden key");
    // A visible link to a hidden file and a hidden link to a visible file. Both must answer 404,
    // so neither the requested name nor the name the link reaches may be hidden.
    fs::create_symlink(deck_dir_ / ".env", deck_dir_ / "env-link.txt");
    fs::create_symlink(deck_dir_ / "style.css", deck_dir_ / ".style-link.css");
    // The deck folder comes from the deck's path, so every relative request resolves against
    // talk/.
    server_.load_deck(deck_dir_ / "deck.html", "<body></body>");
  }

  // root_ is declared first, so it is destroyed last, after server_ has stopped using the tree.
  testing::TempDir root_;
  fs::path deck_dir_;
  testing::RunningServer server_;
};

// Every row must be 200 with the file's bytes, its extension's type and no Cache-Control header.
// Dot segments that stay inside, an encoded slash, encoded UTF-8 and spaces, a query string and an
// inner link all resolve to the file. Even an absolute path is accepted when it lands in the deck
// folder.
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

// Escapes are 403 "Access denied" however they are written: dots, encoded dots or slashes, an
// absolute path, a sibling with a shared prefix, or a link out. The same escapes to a file that
// does not exist are 404, so a missing target is reported as missing first. A bad escape such as
// %ff is 400, and its body is left unchecked.
TEST_F(ServedDeckFiles, NothingOutsideTheDeckFolderIsServed) {
  const std::string secret = (root_.path() / "secret.txt").string();
  const testing::GetCase cases[] = {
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
  // Beyond each row's status and body, every reply must be plain text and must not contain
  // "secret", neither the file's content nor its name echoed back.
  testing::expect_answers(server_.port(), cases, [](const auto& c, const HttpReply& reply) {
    EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8") << c.target;
    EXPECT_EQ(reply.body.find("secret"), std::string::npos) << c.target;
  });
}

// Hidden files and folders answer as missing ones, however they are named or reached, and
// without the disk being asked whether they exist.
TEST_F(ServedDeckFiles, HiddenFilesAreNeverDeckFiles) {
  // Each target reaches a hidden name a different way: plainly, percent-encoded, as a middle
  // folder, through "..", through the absolute path, through a link, or not existing at all. All
  // give the same 404 text as a missing file. "/slides/.git/../style.css" is refused although it
  // resolves to a visible file. "../.ssh/id_rsa" is 404, not the 403 of an escape, so the hidden
  // check comes first.
  const std::string absolute_env = (deck_dir_ / ".env").string();
  const std::string targets[] = {
      "/slides/.env",
      "/slides/%2eenv",
      "/slides/%2Eenv",
      "/slides/.git/config",
      "/slides/%2egit%2fconfig",
      "/slides/.git",
      "/slides/images/.thumbs/a.png",
      "/slides/images/../.env",
      "/slides/images/..%2F.env",
      "/slides/./.env",
      "/slides/../talk/.env",
      "/slides/%2e%2e/talk/.git/config",
      "/slides/../.ssh/id_rsa",
      "/slides/%2e%2e/.ssh/id_rsa",
      "/slides/.git/../style.css",
      "/slides/" + absolute_env,
      "/slides/env-link.txt",
      "/slides/.style-link.css",
      "/slides/.does-not-exist",
  };
  testing::HttpClient client(server_.port());
  for (const auto& target : targets) {
    const HttpReply reply = client.get(target);
    EXPECT_EQ(reply.status, 404u) << target;
    EXPECT_EQ(reply.body, "File not found") << target;
    EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8") << target;
  }
  // Names that only contain a dot, and the folder's own "." and "..", are no hidden names.
  testing::write_file(deck_dir_ / "notes.v2" / "a..b.txt", "dots");
  // Neither notes.v2 nor a..b.txt starts with a dot, and the "." and ".." steps in the second
  // request are path steps, not names.
  EXPECT_EQ(client.get("/slides/notes.v2/a..b.txt").body, "dots");
  EXPECT_EQ(client.get("/slides/notes.v2/../notes.v2/./a..b.txt").body, "dots");
}

// A deck kept inside a hidden folder (a data folder, say) still serves its own files.
TEST(HiddenDeckFolder, ServesTheFilesOfADeckInsideAHiddenFolder) {
  // Only names below the deck folder count as hidden. ".local" above it does not stop serving,
  // while ".cache" inside it stays 404, both under "/slides/" and at the root.
  testing::TempDir root;
  const fs::path deck_dir = root.path() / ".local" / "talk";
  testing::write_file(deck_dir / "deck.html", "<body></body>");
  testing::write_file(deck_dir / "pictures" / "logo.svg", "<svg/>");
  testing::write_file(deck_dir / ".cache", "hidden");
  testing::RunningServer server;
  server.load_deck(deck_dir / "deck.html", "<body></body>");
  EXPECT_EQ(http_get(server.port(), "/slides/pictures/logo.svg").body, "<svg/>");
  EXPECT_EQ(http_get(server.port(), "/pictures/logo.svg").body, "<svg/>");
  EXPECT_EQ(http_get(server.port(), "/slides/.cache").status, 404u);
  EXPECT_EQ(http_get(server.port(), "/.cache").status, 404u);
}

// Relative links of a deck shown at "/" (or at "/slide/N" with its base) ask for paths outside the
// route table: they are the deck folder's files, by the rules of "/slides/", and every refusal is
// the empty 404 of an unknown path.
TEST_F(ServedDeckFiles, PathsOutsideTheRouteTableAreTheDeckFoldersFiles) {
  // Every refusal of the root fallback, whether missing, escape, link out, hidden, bad escape or a
  // truncating NUL, must be status 404 with an empty body and no Content-Type. These are the texts
  // "/slides/" uses, kept out of sight. An absolute-form target with a host is served like its
  // path.
  struct Case {
    std::string target;
    unsigned status;
    const char* body;
    const char* type;  // nullptr: no content type
  };
  const Case cases[] = {
      {"/images/a.png", 200, "\x89PNG fake", "image/png"},
      {"/style.css", 200, "body{}", "text/css; charset=utf-8"},
      {"/style.css?v=3", 200, "body{}", "text/css; charset=utf-8"},
      {"/images%2Fa.png", 200, "\x89PNG fake", "image/png"},
      {"/caf%C3%A9%20menu.txt", 200, "accented", "application/octet-stream"},
      {"/PHOTO.PNG", 200, "upper", "application/octet-stream"},
      {"/inner-link.css", 200, "body{}", "text/css; charset=utf-8"},
      {"/deck.html", 200, "<body></body>", "text/html; charset=utf-8"},
      {"http://127.0.0.1/images/a.png", 200, "\x89PNG fake", "image/png"},
      {"/nope.png", 404, "", nullptr},
      {"/../secret.txt", 404, "", nullptr},
      {"/%2e%2e/secret.txt", 404, "", nullptr},
      {"/leak.txt", 404, "", nullptr},
      {"//" + (root_.path() / "secret.txt").string().substr(1), 404, "", nullptr},
      {"/dangling.txt", 404, "", nullptr},
      {"/assets", 404, "", nullptr},
      {"/images/", 404, "", nullptr},
      {"/.env", 404, "", nullptr},
      {"/%2egit/config", 404, "", nullptr},
      {"/images/../.env", 404, "", nullptr},
      {"/%ff.png", 404, "", nullptr},
      {"/style.css%00.png", 404, "", nullptr},
      {"/slide/pictures/a.png", 404, "", nullptr},
  };
  testing::HttpClient client(server_.port());
  for (const auto& c : cases) {
    const HttpReply reply = client.get(c.target);
    EXPECT_EQ(reply.status, c.status) << c.target;
    EXPECT_EQ(reply.body, c.body) << c.target;
    EXPECT_EQ(reply.header("content-type"),
              c.type ? std::optional<std::string>(c.type) : std::nullopt)
        << c.target;
  }
  // The earlier 404 for /slide/pictures/a.png was only the missing file. Once the file exists,
  // that deeper path under "/slide/" is not taken by the slide route and is served from the deck
  // folder.
  testing::write_file(deck_dir_ / "slide" / "pictures" / "a.png", "under slide");
  EXPECT_EQ(client.get("/slide/pictures/a.png").body, "under slide");
  // HEAD is a read too: it falls back to the file and reports the 6 bytes of "body{}".
  EXPECT_EQ(client.send({.method = "HEAD", .target = "/style.css"}).header("content-length"), "6");

  // Only reading: other methods on unknown paths stay unknown.
  EXPECT_EQ(client.send({.method = "POST", .target = "/style.css", .body = "x"}).status, 404u);
  // Only reads fall back; a POST or DELETE on a deck file's path gets the 404 of an unknown path.
  EXPECT_EQ(client.send({.method = "DELETE", .target = "/style.css"}).status, 404u);

  // The routes keep their own answers, the deck folder's files of the same names aside.
  testing::write_file(deck_dir_ / "audience", "a file named audience");
  // A route wins over a deck file with its name: /audience still returns its page and
  // /image-manifest its JSON. The /slide and /upload-image routes give their own 400 and 405, and
  // /slides/ keeps its own texts.
  testing::write_file(deck_dir_ / "image-manifest", "a file named image-manifest");
  EXPECT_NE(client.get("/audience").body.find("<iframe id=\"s\""), std::string::npos);
  EXPECT_EQ(client.get("/image-manifest").body, "{}");
  EXPECT_EQ(client.get("/slide/style.css").status, 400u);
  EXPECT_EQ(client.get("/upload-image").status, 405u);
  EXPECT_EQ(client.get("/slides/nope.png").body, "File not found");

  // With no deck there is no folder to fall back to. The root then gives the empty 404, where
  // "/slides/" would say "No presentation loaded".
  server_.unload_deck();
  const HttpReply unloaded = client.get("/style.css");
  EXPECT_EQ(unloaded.status, 404u);
  EXPECT_EQ(unloaded.body, "");
}

// Byte ranges of deck files, as HTTP/1.1 answers them: media players read a video's index at its
// end and seek by asking for the bytes they need.
TEST_F(ServedDeckFiles, AnswersByteRangesOfDeckFiles) {
  // 1000 bytes cycling through a to z, so every slice has a known expected value and a slice at
  // the wrong offset fails.
  std::string movie;
  for (int i = 0; i < 1000; ++i) {
    movie += static_cast<char>('a' + i % 26);
  }
  testing::write_file(deck_dir_ / "media" / "clip.webm", movie);
  struct Case {
    const char* range;  // nullptr: no Range header
    unsigned status;
    const char* content_range;  // nullptr: none
    std::size_t first;
    std::size_t length;
  };
  const Case cases[] = {
      {nullptr, 200, nullptr, 0, 1000},
      {"bytes=0-99", 206, "bytes 0-99/1000", 0, 100},
      {"bytes=990-", 206, "bytes 990-999/1000", 990, 10},
      {"bytes=-10", 206, "bytes 990-999/1000", 990, 10},
      {"bytes=995-5000", 206, "bytes 995-999/1000", 995, 5},
      {"bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
      {"bytes=7-7", 206, "bytes 7-7/1000", 7, 1},
      {"Bytes=0-1", 206, "bytes 0-1/1000", 0, 2},
      {"bytes=1000-", 416, "bytes */1000", 0, 0},
      {"bytes=99999999999999999999999-", 416, "bytes */1000", 0, 0},
      {"bytes=-0", 416, "bytes */1000", 0, 0},
      {"bytes=5-2", 200, nullptr, 0, 1000},
      {"bytes=0-1,5-6", 200, nullptr, 0, 1000},
      {"bytes=x-3", 200, nullptr, 0, 1000},
      {"bytes=", 200, nullptr, 0, 1000},
      {"items=0-5", 200, nullptr, 0, 1000},
  };
  testing::HttpClient client(server_.port());
  // A 416 carries only its status and Content-Range, so the rest is checked only for other
  // answers. Each must advertise byte ranges and give exactly the expected slice and length.
  const auto expect_answer = [&](const std::string& target, const Case& c,
                                 const std::string& file) {
    const std::string what = target + " " + (c.range ? c.range : "(no range)");
    std::vector<testing::HttpHeader> headers;
    if (c.range) {
      headers.push_back({"Range", c.range});
    }
    const HttpReply reply = client.get(target, headers);
    EXPECT_EQ(reply.status, c.status) << what;
    EXPECT_EQ(reply.header("content-range"),
              c.content_range ? std::optional<std::string>(c.content_range) : std::nullopt)
        << what;
    if (c.status == 416) {
      return;
    }
    EXPECT_EQ(reply.header("accept-ranges"), "bytes") << what;
    EXPECT_EQ(reply.header("content-type"), "video/webm") << what;
    EXPECT_EQ(reply.header("content-length"), std::to_string(c.length)) << what;
    EXPECT_EQ(reply.body, file.substr(c.first, c.length)) << what;
  };
  // The root fallback must honour ranges exactly as "/slides/" does.
  for (const std::string prefix : {"/slides/media/clip.webm", "/media/clip.webm"}) {
    for (const auto& c : cases) {
      expect_answer(prefix, c, movie);
    }
  }
  // An If-Range can never match (no validators are sent): the whole file. A HEAD is never
  // answered in part.
  const HttpReply conditional =
      client.get("/slides/media/clip.webm", {{"Range", "bytes=0-9"}, {"If-Range", "\"x\""}});
  EXPECT_EQ(conditional.status, 200u);
  EXPECT_EQ(conditional.body, movie);
  const HttpReply head = client.send(
      {.method = "HEAD", .target = "/slides/media/clip.webm", .headers = {{"Range", "bytes=0-9"}}});
  EXPECT_EQ(head.status, 200u);
  EXPECT_EQ(head.header("content-length"), "1000");
  EXPECT_EQ(head.body, "");
  // Error answers stay as they were: no ranges of them.
  const HttpReply missing = client.get("/slides/nope.webm", {{"Range", "bytes=0-1"}});
  EXPECT_EQ(missing.status, 404u);
  EXPECT_FALSE(missing.has_header("accept-ranges"));
  // An empty file has no byte at a position to give, but its last N bytes are all of it: the
  // whole (empty) file. A suffix of length 0 is unsatisfiable whatever the size.
  testing::write_file(deck_dir_ / "empty.webm", "");
  const Case empty_cases[] = {
      {nullptr, 200, nullptr, 0, 0},         {"bytes=0-", 416, "bytes */0", 0, 0},
      {"bytes=0-0", 416, "bytes */0", 0, 0}, {"bytes=-1", 200, nullptr, 0, 0},
      {"bytes=-500", 200, nullptr, 0, 0},    {"bytes=-0", 416, "bytes */0", 0, 0},
  };
  for (const auto& c : empty_cases) {
    expect_answer("/slides/empty.webm", c, "");
  }
}

// File contents are not cached: the second read sees the rewritten file. Without a deck,
// "/slides/" answers 404 "No presentation loaded".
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

// A deck whose folder does not exist: a missing file is still "File not found". An absolute target
// to an existing file cannot be compared with a base that does not resolve, so it is answered
// "Base dir error".
TEST_F(ServedDeckFiles, AMissingDeckFolderStillAnswersNotFoundForMissingFiles) {
  server_.load_deck(root_.path() / "gone" / "deck.html", "<body></body>");
  EXPECT_EQ(http_get(server_.port(), "/slides/x.png").body, "File not found");
  // An existing target with a base that cannot be resolved is the server's fault.
  EXPECT_EQ(http_get(server_.port(), "/slides/" + (deck_dir_ / "style.css").string()).body,
            "Base dir error");
}

// 3 MiB plus 7 bytes with one distinct byte at 12345. A body cut short at a buffer boundary, or
// put together out of order, fails the comparison.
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
