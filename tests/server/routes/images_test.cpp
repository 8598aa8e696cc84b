/*
 * Tests the image slots of a deck. The pure helpers are checked first: matching a file's leading
 * bytes to its extension, slot names and the multipart parser. The /image-manifest and
 * /upload-image routes are then checked over real sockets. The ImageSlots fixture loads a deck in
 * a temporary folder before each test and subscribes to the state's broadcast channel, so a test
 * can read the image_updated message an upload sends. An upload stores assets/<slot>.<ext>,
 * removes the slot's other regular files and links, answers with the served path and broadcasts
 * it. Further tests cover refusals and their order, origins, the body limit, failing file steps,
 * the upload lock shared across servers, concurrent writers, and links and pipes in the assets
 * folder.
 */
#include "server/routes/images.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <thread>

#include "lib/json.hpp"
#include "server/routes/multipart.hpp"
#include "server/routes/server_fixture.hpp"
#include "support/broadcasts.hpp"
#include "support/http_client.hpp"
#include "support/named_pipe.hpp"
#include "support/temp_home.hpp"
#include "support/ws_client.hpp"

namespace tessavaron::server {
namespace {

namespace fs = std::filesystem;
using testing::FormPart;
using testing::http_get;
using testing::http_send;
using testing::HttpCall;
using testing::HttpReply;

// The PNG header is built with an explicit length of 8 because it holds a zero byte that would end
// a C string. The text after it is filler, since only the leading bytes are checked.
const std::string PNG = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a png";
const std::string JPEG = "\xFF\xD8\xFF\xE0jfif";
const std::string GIF = "GIF89a....";
// The explicit length of 16 keeps the zero bytes of the size field inside the string.
const std::string WEBP("RIFF\x10\0\0\0WEBPVP8 ", 16);
const std::string SVG = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";

// Only the leading bytes count. A PNG or JPEG header cut short fails, GIF accepts two version
// strings but not "GIF88a", and WebP needs its tag after the size field. SVG may follow ASCII
// whitespace, Unicode spaces or an XML declaration, but not a byte-order mark, a comment or an
// invalid byte, and "<svg" must be lowercase. 252 spaces plus "<svg" is 256 bytes and passes,
// while 253 spaces is 257 and fails. The extension is compared with its case.
TEST(ImageContent, MatchesTheExtensionByItsFirstBytes) {
  struct Case {
    std::string bytes;
    const char* extension;
    bool matches;
  };
  const Case cases[] = {
      {PNG, "png", true},
      {"\x89PNG", "png", true},
      {"\x89PN", "png", false},
      {JPEG, "jpg", true},
      {JPEG, "jpeg", true},
      {"\xFF\xD8", "jpg", false},
      {"GIF87a", "gif", true},
      {GIF, "gif", true},
      {"GIF88a", "gif", false},
      {WEBP, "webp", true},
      {std::string("RIFF\0\0\0\0WEBX", 12), "webp", false},
      {std::string("RIFF\0\0\0\0WEB", 11), "webp", false},
      {SVG, "svg", true},
      {"\n\n  \t<?xml version=\"1.0\"?><svg/>", "svg", true},
      {"\xC2\xA0\xE2\x80\x83<svg>", "svg", true},  // no-break space, em space
      {"\xEF\xBB\xBF<svg>", "svg", false},         // byte-order mark
      {"<!-- c --><svg>", "svg", false},
      {"<SVG>", "svg", false},
      {std::string(256, ' ') + "<svg>", "svg", false},
      {std::string(252, ' ') + "<svg>", "svg", true},
      {std::string(253, ' ') + "<svg>", "svg", false},
      {"\xFF<svg>", "svg", false},
      {PNG, "gif", false},
      {"hello", "png", false},
      {PNG, "bmp", false},
      {PNG, "PNG", false},
      {"", "svg", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(content_matches_extension(c.bytes, c.extension), c.matches)
        << c.extension << " " << c.bytes;
  }
}

// Slot names of 1 to 64 letters, digits, '_' and '-' pass, so 65 fails. A space, dot, slash,
// backslash, newline or non-ASCII letter is refused, which keeps ".." and separators out of stored
// file names.
TEST(SlotNames, FollowTheRule) {
  EXPECT_TRUE(is_valid_slot_name("hero"));
  EXPECT_TRUE(is_valid_slot_name("Hero_image-2"));
  EXPECT_TRUE(is_valid_slot_name(std::string(64, 'a')));
  EXPECT_FALSE(is_valid_slot_name(std::string(65, 'a')));
  for (const char* bad : {"", "a b", "a.b", "a/b", "..", "h\xC3\xA9ro", "a\\b", "a\n"}) {
    EXPECT_FALSE(is_valid_slot_name(bad)) << bad;
  }
}

// The media type and parameter name match regardless of case. A quoted boundary is taken whole
// with its space and semicolon. A missing or empty boundary, or another media type, gives nullopt.
TEST(Multipart, ReadsFieldsAndStopsWhereTheBodyEnds) {
  EXPECT_EQ(multipart_boundary("multipart/form-data; boundary=abc"), "abc");
  EXPECT_EQ(multipart_boundary("Multipart/Form-Data; charset=x; boundary=\"a b;c\""), "a b;c");
  EXPECT_EQ(multipart_boundary("multipart/form-data"), std::nullopt);
  EXPECT_EQ(multipart_boundary("multipart/form-data; boundary="), std::nullopt);
  EXPECT_EQ(multipart_boundary("application/x-www-form-urlencoded"), std::nullopt);

  // The body has a preamble and a quoted file name with an escaped quote. It also has an unquoted
  // name, a line starting with "--B" that is no delimiter because more text follows, a part with
  // no headers, and an epilogue after "--B--".
  const std::string body =
      "preamble\r\n--B\r\n"
      "Content-Disposition: form-data; name=\"slot\"\r\n\r\nhero\r\n"
      "--B\r\n"
      "content-disposition: form-data; name=file; filename=\"we\\\"ird.PNG\"\r\n"
      "Content-Type: image/png\r\n\r\nA\r\n--Bnot-yet\r\n--B\r\n"
      "\r\nno headers\r\n"
      "--B--\r\nepilogue";
  // Three fields. The false delimiter stays inside the file's data, the part without headers has
  // no name, and the lowercase header name is read like the capitalised one.
  const auto fields = read_multipart_fields(body, "B");
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].name, "slot");
  EXPECT_EQ(fields[0].data, "hero");
  EXPECT_EQ(fields[1].name, "file");
  EXPECT_EQ(fields[1].file_name, "we\"ird.PNG");
  EXPECT_EQ(fields[1].data, "A\r\n--Bnot-yet");
  EXPECT_EQ(fields[2].name, std::nullopt);
  EXPECT_EQ(fields[2].data, "no headers");

  // Cut inside the second field's content: it is reported without data.
  const auto cut = read_multipart_fields(body.substr(0, body.find("A\r\n") + 1), "B");
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].data, "hero");
  EXPECT_EQ(cut[1].data, std::nullopt);
  // Text with no delimiter at all yields no fields, not one field of everything.
  EXPECT_TRUE(read_multipart_fields("garbage", "B").empty());
}

class ImageSlots : public ::testing::Test {
 protected:
  // assets_ is only named, not created, so tests can check whether an upload creates it.
  void SetUp() override {
    deck_dir_ = root_.path() / "talk";
    testing::write_file(deck_dir_ / "deck.html", "<body></body>");
    assets_ = deck_dir_ / "assets";
    server_.load_deck(deck_dir_ / "deck.html", "<body></body>");
    receiver_ = server_.state()->channel()->subscribe();
  }

  // The Content-Type with the boundary is added after the caller's headers. A port other than the
  // fixture server's can be given to reach a second server.
  HttpReply upload(const std::vector<FormPart>& parts,
                   std::vector<testing::HttpHeader> headers = {},
                   std::optional<std::uint16_t> port = std::nullopt) {
    const auto form = testing::multipart_body(parts);
    HttpCall call;
    call.method = "POST";
    call.target = "/upload-image";
    call.headers = std::move(headers);
    call.headers.push_back({"Content-Type", form.content_type});
    call.body = form.body;
    return http_send(port.value_or(server_.port()), call);
  }
  // The file_name sets the extension the server checks; the part type sent is always image/png and
  // does not decide the stored type.
  HttpReply upload(const std::string& slot, const std::string& file_name,
                   const std::string& bytes) {
    return upload({{"slot", std::nullopt, "", slot}, {"file", file_name, "image/png", bytes}});
  }

  std::vector<std::string> broadcasts() { return testing::waiting_texts(*receiver_); }

  // The error_code overload turns a missing assets folder into an empty list instead of an
  // exception.
  std::vector<std::string> asset_names() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(assets_, error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempDir root_;
  fs::path deck_dir_;
  fs::path assets_;
  testing::RunningServer server_;
  std::shared_ptr<BroadcastReceiver> receiver_;
};

// The slot key is the file's stem and the path lies under /slides/assets/. Only entries with a
// lowercase picture extension that are files, or links to files, are listed. Hidden names, unknown
// or uppercase extensions, folders, dangling links and extension-less files are left out. Keys
// come sorted, and "b.c.gif" keeps "b.c" as its key.
TEST_F(ImageSlots, ManifestListsOnlyPicturesWithSortedKeys) {
  HttpReply empty = http_get(server_.port(), "/image-manifest");
  EXPECT_EQ(empty.status, 200u);
  EXPECT_EQ(empty.body, "{}");
  EXPECT_EQ(empty.header("content-type"), "application/json");
  EXPECT_EQ(empty.header("cache-control"), "no-store");

  // Hidden files are no deck files: the manifest names none, as "/slides/" serves none.
  for (const char* name : {"zeta.webp", "hero.png", "logo.SVG", "notes.txt", "plain", ".png",
                           "alpha.jpeg", "hero.png.tmp", "b.c.gif", ".secret.png", "..png"}) {
    testing::write_file(assets_ / name, "x");
  }
  fs::create_directories(assets_ / "pics.png");
  fs::create_symlink(assets_ / "hero.png", assets_ / "linked.svg");
  fs::create_symlink(assets_ / "missing.png", assets_ / "broken.png");
  const HttpReply reply = http_get(server_.port(), "/image-manifest");
  EXPECT_EQ(reply.body,
            "{\"alpha\":\"/slides/assets/alpha.jpeg\",\"b.c\":\"/slides/assets/b.c.gif\","
            "\"hero\":\"/slides/assets/hero.png\",\"linked\":\"/slides/assets/linked.svg\","
            "\"zeta\":\"/slides/assets/zeta.webp\"}");
}

// With no deck the body is "No presentation loaded". A deck at "/" has no folder, since
// deck_folder gives nullopt, and answers 404 "No presentation directory".
TEST_F(ImageSlots, ManifestWithoutADeckOrItsFolder) {
  server_.unload_deck();
  EXPECT_EQ(http_get(server_.port(), "/image-manifest").body, "No presentation loaded");
  server_.load_deck("/", "<body></body>");
  const HttpReply reply = http_get(server_.port(), "/image-manifest");
  EXPECT_EQ(reply.status, 404u);
  EXPECT_EQ(reply.body, "No presentation directory");
}

// photo.JPG sent to slot "hero" is stored as hero.jpg: the slot name plus the lowercased
// extension. hero.png and the extension-less hero share the slot's stem and are removed.
// hero.png.tmp (stem "hero.png"), heroic.png and Hero.gif have other stems, case included, and
// stay.
TEST_F(ImageSlots, UploadStoresThePictureReplacesTheSlotAndTellsViewers) {
  testing::write_file(assets_ / "hero.png", PNG);
  testing::write_file(assets_ / "hero", "no extension, same stem");
  testing::write_file(assets_ / "hero.png.tmp", "left over");
  testing::write_file(assets_ / "heroic.png", PNG);
  testing::write_file(assets_ / "Hero.gif", GIF);

  const HttpReply reply = upload("hero", "photo.JPG", JPEG);
  EXPECT_EQ(reply.status, 200u) << reply.body;
  EXPECT_EQ(reply.header("content-type"), "application/json");
  EXPECT_EQ(reply.body, "{\"path\":\"/slides/assets/hero.jpg\"}");
  EXPECT_EQ(testing::read_file(assets_ / "hero.jpg"), JPEG);
  EXPECT_EQ(asset_names(),
            (std::vector<std::string>{"Hero.gif", "hero.jpg", "hero.png.tmp", "heroic.png"}));
  EXPECT_EQ(broadcasts(),
            (std::vector<std::string>{"{\"path\":\"/slides/assets/hero.jpg\",\"slot\":\"hero\","
                                      "\"type\":\"image_updated\"}"}));
  // The stored picture is served at once, and the manifest lists it.
  const HttpReply served = http_get(server_.port(), "/slides/assets/hero.jpg");
  EXPECT_EQ(served.body, JPEG);
  EXPECT_EQ(served.header("content-type"), "image/jpeg");
  EXPECT_NE(
      http_get(server_.port(), "/image-manifest").body.find("\"hero\":\"/slides/assets/hero.jpg\""),
      std::string::npos);
}

// The extension is taken after the last dot and lowercased, even from a backslash path, and "jpeg"
// stays "jpeg". The stored name is always the slot's, so each row replaces the one before and
// leaves one file.
TEST_F(ImageSlots, UploadAcceptsEveryKindWithRealHeaders) {
  struct Case {
    const char* file_name;
    const std::string* bytes;
    const char* stored;
  };
  const Case cases[] = {{"a.png", &PNG, "s.png"}, {"a.jpeg", &JPEG, "s.jpeg"},
                        {"a.gif", &GIF, "s.gif"}, {"a.WebP", &WEBP, "s.webp"},
                        {"a.svg", &SVG, "s.svg"}, {"C:\\x\\y.Png", &PNG, "s.png"}};
  for (const auto& c : cases) {
    const HttpReply reply = upload("s", c.file_name, *c.bytes);
    EXPECT_EQ(reply.status, 200u) << c.file_name << reply.body;
    EXPECT_EQ(asset_names(), std::vector<std::string>{c.stored}) << c.file_name;
    EXPECT_EQ(testing::read_file(assets_ / c.stored), *c.bytes) << c.file_name;
  }
}

// Refusals come in this order: slot name, then non-empty file data, then the extension, then the
// content. So a bad slot is reported even beside a bad file, and data without a file name is
// "Unsupported file type". Each is a 400 in plain text that stores and broadcasts nothing.
TEST_F(ImageSlots, UploadRefusalsComeInTheirOrder) {
  struct Case {
    std::vector<FormPart> parts;
    const char* body;
  };
  const std::string long_slot(65, 'a');
  const Case cases[] = {
      {{}, "Invalid or missing slot name"},
      {{{"file", "a.png", "", PNG}}, "Invalid or missing slot name"},
      {{{"slot", std::nullopt, "", ""}, {"file", "a.png", "", PNG}},
       "Invalid or missing slot name"},
      {{{"slot", std::nullopt, "", long_slot}, {"file", "a.png", "", PNG}},
       "Invalid or missing slot name"},
      {{{"slot", std::nullopt, "", "a b"}, {"file", "a.txt", "", "x"}},
       "Invalid or missing slot name"},
      {{{"slot", std::nullopt, "", "a.b"}}, "Invalid or missing slot name"},
      {{{"slot", std::nullopt, "", "../x"}}, "Invalid or missing slot name"},
      {{{"slot", std::nullopt, "", "h\xC3\xA9ro"}}, "Invalid or missing slot name"},
      {{{"slot", std::nullopt, "", "hero"}}, "No file uploaded"},
      {{{"slot", std::nullopt, "", "hero"}, {"file", "a.png", "", ""}}, "No file uploaded"},
      {{{"slot", std::nullopt, "", "hero"}, {"file", "a.txt", "", PNG}}, "Unsupported file type"},
      {{{"slot", std::nullopt, "", "hero"}, {"file", "noext", "", PNG}}, "Unsupported file type"},
      {{{"slot", std::nullopt, "", "hero"}, {"file", std::nullopt, "", PNG}},
       "Unsupported file type"},
      {{{"slot", std::nullopt, "", "hero"}, {"file", "a.png.", "", PNG}}, "Unsupported file type"},
      {{{"slot", std::nullopt, "", "hero"}, {"file", "picture.gif", "", PNG}},
       "File content does not match extension"},
      {{{"slot", std::nullopt, "", "hero"}, {"file", "picture.png", "", "just text"}},
       "File content does not match extension"},
      {{{"slot", std::nullopt, "", "hero"}, {"file", "bom.svg", "", "\xEF\xBB\xBF<svg/>"}},
       "File content does not match extension"},
  };
  for (const auto& c : cases) {
    const HttpReply reply = upload(c.parts);
    EXPECT_EQ(reply.status, 400u) << c.body;
    EXPECT_EQ(reply.body, c.body);
    EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
  }
  EXPECT_TRUE(asset_names().empty());
  EXPECT_TRUE(broadcasts().empty());
}

// The last slot and the last data win. The extension comes from the last file part that has a
// name, so the nameless last part's PNG bytes are checked as .gif and refused.
TEST_F(ImageSlots, LaterFieldsWinAndOtherFieldsAreIgnored) {
  const HttpReply reply = upload({{"slot", std::nullopt, "", "first"},
                                  {"other", "x.exe", "", "ignored"},
                                  {"file", "a.gif", "", PNG},
                                  {"slot", std::nullopt, "", "second"},
                                  {"file", std::nullopt, "", PNG.substr(0, 4) + "more"}});
  // The extension stays that of the last file name with one; the bytes are the last file's.
  EXPECT_EQ(reply.body, "File content does not match extension");
  const HttpReply ok = upload({{"slot", std::nullopt, "", "first"},
                               {"file", "a.gif", "", GIF},
                               {"slot", std::nullopt, "", "second"},
                               {"file", "b.png", "", PNG}});
  EXPECT_EQ(ok.body, "{\"path\":\"/slides/assets/second.png\"}");
  EXPECT_EQ(asset_names(), std::vector<std::string>{"second.png"});
}

TEST_F(ImageSlots, UploadWithoutADeckAnswersBeforeReadingTheBody) {
  server_.unload_deck();
  // A Content-Length far beyond what is sent: the answer must come without waiting for it.
  const std::string form = testing::multipart_body({{"slot", std::nullopt, "", "x"}}).body;
  // Written by hand, so the declared Content-Length of 5000000 can far exceed the short body that
  // is actually sent.
  const std::string request =
      "POST /upload-image HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_.port()) +
      "\r\nContent-Type: multipart/form-data; boundary=tessavaron-test-boundary-7f3a9c\r\n"
      "Content-Length: 5000000\r\n\r\n" +
      form;
  const auto started = std::chrono::steady_clock::now();
  const std::string raw = testing::raw_exchange(server_.port(), request);
  EXPECT_TRUE(raw.starts_with("HTTP/1.1 404")) << raw;
  EXPECT_NE(raw.find("No presentation loaded"), std::string::npos);
  // The 8 second bound catches a server that waits for the missing bytes before answering.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));

  // A deck at "/" has no folder, so the upload stops at "No presentation directory".
  server_.load_deck("/", "<body></body>");
  EXPECT_EQ(upload("hero", "a.png", PNG).body, "No presentation directory");
}

// A JSON body, and a multipart type without a boundary, are both refused with 400.
TEST_F(ImageSlots, NonMultipartBodiesAreRefused) {
  HttpCall call;
  call.method = "POST";
  call.target = "/upload-image";
  call.headers = {{"Content-Type", "application/json"}};
  call.body = "{}";
  const HttpReply reply = http_send(server_.port(), call);
  EXPECT_EQ(reply.status, 400u);
  EXPECT_FALSE(reply.body.empty());
  call.headers = {{"Content-Type", "multipart/form-data"}};
  EXPECT_EQ(http_send(server_.port(), call).status, 400u);
}

// What each origin reaches of a running server, over real sockets: the CORS answer header, the
// viewer socket and the upload. Other loopback sites (another port, another form of the address)
// are other people's pages; the server's own origin is a deck's page, which reads and connects
// but writes nothing.
TEST_F(ImageSlots, OnlyOwnOriginsReadAndConnectAndOnlyTheFrontEndUploads) {
  const std::string port = std::to_string(server_.port());
  // Wraps to port 1 at 65535, so the other port never overflows uint16_t.
  const std::string other = std::to_string(server_.port() == 65535 ? 1 : server_.port() + 1);
  struct Case {
    std::optional<std::string> origin;
    bool cors;
    bool socket;
    bool upload;
  };
  const Case cases[] = {
      {std::nullopt, false, true, true},  // a program of the user's own
      {"tessavaron://localhost", true, true, true},
      {"http://localhost:" + port, true, true, false},
      {"http://127.0.0.1:" + port, true, true, false},
      {"http://[::1]:" + port, true, true, false},
      {"http://localhost:" + other, false, false, false},
      {"http://127.0.0.1:" + other, false, false, false},
      {"http://[::1]:" + other, false, false, false},
      {"http://localhost", false, false, false},
      {"http://127.0.0.1", false, false, false},
      {"https://localhost:" + port, false, false, false},
      {"https://127.0.0.1:" + port, false, false, false},
      {"http://127.0.0.2:" + port, false, false, false},
      {"http://LOCALHOST:" + port, false, false, false},
      {"http://localhost:0" + port, false, false, false},
      {"http://evil.example", false, false, false},
      {"null", false, false, false},
  };
  const std::vector<FormPart> parts = {{"slot", std::nullopt, "", "hero"},
                                       {"file", "a.png", "", PNG}};
  for (const auto& c : cases) {
    const std::string name = c.origin.value_or("(no origin)");
    std::vector<testing::HttpHeader> headers;
    if (c.origin) {
      headers.push_back({"Origin", *c.origin});
    }

    // The manifest answers 200 to all. Only the CORS header differs, and it echoes the origin
    // exactly.
    const HttpReply page = http_get(server_.port(), "/image-manifest", headers);
    EXPECT_EQ(page.status, 200u) << name;
    EXPECT_EQ(page.has_header("access-control-allow-origin"), c.cors) << name;
    if (c.cors) {
      EXPECT_EQ(page.header("access-control-allow-origin"), *c.origin) << name;
    }
    // The preflight of the upload route makes the same CORS decision as the GET.
    HttpCall preflight;
    preflight.method = "OPTIONS";
    preflight.target = "/upload-image";
    preflight.headers = headers;
    EXPECT_EQ(http_send(server_.port(), preflight).has_header("access-control-allow-origin"),
              c.cors)
        << name;

    testing::WsConnectOptions options;
    options.origin = c.origin;
    auto viewer = testing::WsClient::connect(server_.port(), options);
    EXPECT_EQ(viewer.ok(), c.socket) << name;
    if (!viewer.ok()) {
      // A refused viewer fails during the handshake with status 403.
      EXPECT_EQ(viewer.error(), "refused with status 403") << name;
    }

    // Removing assets_ each round lets a refused upload be shown to have made no folder, and an
    // allowed one to hold just hero.png.
    fs::remove_all(assets_);
    const HttpReply upload_reply = upload(parts, headers);
    if (c.upload) {
      EXPECT_EQ(upload_reply.status, 200u) << name << upload_reply.body;
      EXPECT_EQ(asset_names(), std::vector<std::string>{"hero.png"}) << name;
      EXPECT_EQ(broadcasts().size(), 1u) << name;
    } else {
      EXPECT_EQ(upload_reply.status, 403u) << name;
      EXPECT_EQ(upload_reply.body, "Origin not allowed") << name;
      EXPECT_FALSE(fs::exists(assets_)) << name;
      EXPECT_TRUE(broadcasts().empty()) << name;
    }
  }
}

TEST_F(ImageSlots, ABodyOverTheLimitStoresNothing) {
  // UPLOAD_BODY_LIMIT bytes of file data plus the form around them exceed the limit. The cut part
  // is then seen as "No file uploaded", not as a size error.
  const std::string big(UPLOAD_BODY_LIMIT, '\x89');
  const HttpReply reply = upload("hero", "a.png", big);
  EXPECT_EQ(reply.status, 400u);
  EXPECT_EQ(reply.body, "No file uploaded");
  EXPECT_TRUE(asset_names().empty());
  // Slot after the file: the slot itself is never read.
  const HttpReply late_slot =
      upload({{"file", "a.png", "", big}, {"slot", std::nullopt, "", "hero"}});
  EXPECT_EQ(late_slot.body, "Invalid or missing slot name");
  // The server is fine afterwards, and a large picture under the limit goes through.
  EXPECT_EQ(upload("hero", "a.png", PNG + std::string(std::size_t{10} * 1024 * 1024, 'p')).status,
            200u);
}

// A regular file where the folder belongs makes the folder step fail with 500. Then hero.png is a
// non-empty folder, so the final rename onto it fails. hero.gif must survive, so the slot's other
// files are not removed before the rename succeeds.
TEST_F(ImageSlots, FileStepFailuresAreReported) {
  testing::write_file(assets_, "a file where the folder should be");
  const HttpReply reply = upload("hero", "a.png", PNG);
  EXPECT_EQ(reply.status, 500u);
  EXPECT_TRUE(reply.body.starts_with("Failed to create assets dir: ")) << reply.body;
  fs::remove(assets_);
  fs::create_directories(assets_ / "hero.png");
  fs::create_directories(assets_ / "hero.png" / "keep");  // a non-empty folder: rename fails
  testing::write_file(assets_ / "hero.gif", GIF);
  const HttpReply rename = upload("hero", "a.png", PNG);
  EXPECT_EQ(rename.status, 500u);
  EXPECT_TRUE(rename.body.starts_with("Failed to finalize file: ")) << rename.body;
  // No temporary file is left, and the slot keeps the picture it had.
  EXPECT_EQ(asset_names(), (std::vector<std::string>{"hero.gif", "hero.png"}));
  EXPECT_EQ(testing::read_file(assets_ / "hero.gif"), GIF);
  EXPECT_TRUE(broadcasts().empty());
}

// A tmpfs of a few kilobytes mounted on a folder for the life of the object: a disk that fills
// up. Mounting needs the privilege to; without it the test is skipped.
class TinyDisk {
 public:
  // Mounts a 64 KiB tmpfs over the folder; mounted_ records whether mount succeeded, as it fails
  // without the privilege.
  explicit TinyDisk(const fs::path& folder) : folder_(folder) {
    fs::create_directories(folder);
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~TinyDisk() {
    if (mounted_) {
      ::umount2(folder_.c_str(), MNT_DETACH);
    }
  }
  // Not copyable, so only one object ever unmounts the folder.
  TinyDisk(const TinyDisk&) = delete;
  TinyDisk& operator=(const TinyDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

TEST_F(ImageSlots, AnUploadOnAFullDiskKeepsTheOldPictureAndLeavesNoTemporaryFile) {
  TinyDisk disk(assets_);
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  }
  const std::string old_png = PNG + "the old picture";
  testing::write_file(assets_ / "hero.png", old_png);
  testing::write_file(assets_ / "hero.gif", GIF);
  // 256 KiB is 262144 bytes, four times the 64 KiB disk, so every write runs out of space.
  const std::string too_big = PNG + std::string(std::size_t{256} * 1024, 'n');
  // The png upload targets the old picture's own name, while the jpg targets a new name. Neither
  // may touch hero.png or hero.gif, or leave a temporary file behind.
  for (const char* name : {"a.png", "a.jpg"}) {
    const HttpReply reply =
        upload("hero", name, name == std::string("a.png") ? too_big : JPEG + too_big);
    EXPECT_EQ(reply.status, 500u) << name;
    EXPECT_TRUE(reply.body.starts_with("Failed to write file: No space left on device"))
        << reply.body;
    EXPECT_EQ(asset_names(), (std::vector<std::string>{"hero.gif", "hero.png"})) << name;
    EXPECT_EQ(testing::read_file(assets_ / "hero.png"), old_png);
  }
  EXPECT_TRUE(broadcasts().empty());
  // Once there is room, the same upload replaces the slot's pictures.
  EXPECT_EQ(upload("hero", "a.jpg", JPEG).status, 200u);
  EXPECT_EQ(asset_names(), std::vector<std::string>{"hero.jpg"});
}

// Eight threads alternate 2 MiB PNGs and GIFs to one slot. All must succeed, and exactly one file
// remains whose name matches its content. So writers' bytes never mix, and one writer's cleanup
// never deletes the final picture.
TEST_F(ImageSlots, ConcurrentUploadsToOneSlotLeaveOneWholePicture) {
  std::vector<std::thread> uploaders;
  std::atomic<int> succeeded{0};
  const std::string big_png = PNG + std::string(std::size_t{2} * 1024 * 1024, 'a');
  const std::string big_gif = GIF + std::string(std::size_t{2} * 1024 * 1024, 'b');
  uploaders.reserve(8);
  for (int i = 0; i < 8; ++i) {
    uploaders.emplace_back([&, i] {
      const bool png = i % 2 == 0;
      if (upload("hero", png ? "a.png" : "a.gif", png ? big_png : big_gif).status == 200) {
        ++succeeded;
      }
    });
  }
  for (auto& t : uploaders) {
    t.join();
  }
  EXPECT_EQ(succeeded.load(), 8);
  const auto names = asset_names();
  ASSERT_EQ(names.size(), 1u);
  const std::string stored = testing::read_file(assets_ / names[0]);
  EXPECT_TRUE(stored == big_png || stored == big_gif);
  EXPECT_EQ(names[0] == "hero.png", stored == big_png);
}

TEST_F(ImageSlots, PagesKeepBeingServedWhileAnUploadTrickles) {
  // An upload whose body arrives slowly holds no lock: other requests are answered meanwhile.
  const auto form =
      testing::multipart_body({{"slot", std::nullopt, "", "hero"}, {"file", "a.png", "", PNG}});
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket slow(io);
  slow.connect({boost::asio::ip::address_v4::loopback(), server_.port()});
  const std::string head =
      "POST /upload-image HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_.port()) +
      "\r\nContent-Type: " + form.content_type +
      "\r\nContent-Length: " + std::to_string(form.body.size()) + "\r\n\r\n";
  boost::asio::write(slow, boost::asio::buffer(head));
  // Only the first 40 bytes of the body are sent, leaving the upload waiting for the rest while 40
  // other requests are made.
  boost::asio::write(slow, boost::asio::buffer(form.body.substr(0, 40)));
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(http_get(server_.port(), "/").status, 200u);
    EXPECT_EQ(http_get(server_.port(), "/image-manifest").status, 200u);
  }
  boost::asio::write(slow, boost::asio::buffer(form.body.substr(40)));
  std::string reply(4096, '\0');
  const std::size_t got = slow.read_some(boost::asio::buffer(reply));
  reply.resize(got);
  // Once the rest arrives, the same connection must still complete the upload.
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200")) << reply;
  EXPECT_EQ(testing::read_file(assets_ / "hero.png"), PNG);
}

TEST_F(ImageSlots, UploadsOfEveryServerWaitForTheOneProcessLockWithoutHoldingAPoolThread) {
  // A second server on the same state, as a restart leaves one beside connections of the old.
  boost::asio::ip::tcp::acceptor listener(server_.runtime()->io(),
                                          {boost::asio::ip::address_v4::loopback(), 0});
  // Port 0 lets the system choose a free port for the second listener.
  const std::uint16_t second_port = listener.local_endpoint().port();
  auto second = start_http_server(
      std::move(listener), build_router(server_.state(), server_.runtime()), *server_.state());

  // The test holds the process's upload lock.
  std::promise<AsyncLock::Guard> taken;
  // The lock is taken in a coroutine on the runtime's io context, and its guard is handed back
  // through the promise. Holding the guard keeps every upload waiting.
  boost::asio::co_spawn(
      server_.runtime()->io(),
      [&]() -> boost::asio::awaitable<void> {
        taken.set_value(co_await server_.state()->upload_lock().lock());
      },
      boost::asio::detached);
  auto taken_future = taken.get_future();
  // Bounds the wait for the coroutine to run, so a lock that never comes fails instead of hanging.
  ASSERT_EQ(taken_future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  AsyncLock::Guard held = taken_future.get();

  // More waiting uploads than the blocking pool has threads, on both servers.
  std::vector<std::future<HttpReply>> uploads;
  for (int i = 0; i < 4; ++i) {
    const std::uint16_t port = i % 2 == 0 ? server_.port() : second_port;
    // Each upload runs on its own thread, so the test can carry on while they wait on the lock.
    uploads.push_back(std::async(std::launch::async, [this, port] {
      return upload({{"slot", std::nullopt, "", "hero"}, {"file", "a.png", "image/png", PNG}}, {},
                    port);
    }));
  }
  // Deck files still come from the blocking pool meanwhile.
  for (const std::uint16_t port : {server_.port(), second_port}) {
    EXPECT_EQ(http_get(port, "/slides/deck.html").status, 200u);
  }
  for (auto& pending : uploads) {
    // After 50 ms each upload is still pending and nothing is written, so they wait on the held
    // lock.
    EXPECT_NE(pending.wait_for(std::chrono::milliseconds(50)), std::future_status::ready);
  }
  EXPECT_FALSE(fs::exists(assets_ / "hero.png"));

  // Replacing the guard with an empty one releases the lock; then all four finish and one hero.png
  // remains.
  held = AsyncLock::Guard();
  for (auto& pending : uploads) {
    EXPECT_EQ(pending.get().status, 200u);
  }
  EXPECT_EQ(asset_names(), std::vector<std::string>{"hero.png"});
  // The second server belongs to this test, not the fixture, so it is aborted here.
  second->abort();
}

TEST_F(ImageSlots, ANamedPipeLyingInTheAssetsFolderIsNeitherWaitedOnNorWrittenTo) {
  // A pipe at the name an upload's temporary file once had, and one at the picture's own name.
  fs::create_directories(assets_);
  const fs::path pipe = assets_ / "hero.png.tmp";
  testing::make_named_pipe(pipe);
  testing::make_named_pipe(assets_ / "hero.gif");
  // The upload must finish and store hero.png, while hero.png.tmp is still a FIFO afterwards: the
  // upload neither wrote into it nor removed it.
  const HttpReply reply =
      testing::finish_bounded("upload", {pipe}, [&] { return upload("hero", "a.png", PNG); });
  EXPECT_EQ(reply.status, 200u) << reply.body;
  EXPECT_EQ(testing::read_file(assets_ / "hero.png"), PNG);
  EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
  // Only regular files of the slot are deleted: the pipe of its stem stays.
  EXPECT_EQ(asset_names(), (std::vector<std::string>{"hero.gif", "hero.png", "hero.png.tmp"}));
}

// The names and contents of every file in a folder, links shown as "-> target".
std::map<std::string, std::string> folder_contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // Links are tested first because is_regular_file follows them; this way a link shows its
    // target text instead of the target's content.
    if (entry.is_symlink()) {
      contents[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      contents[name] = testing::read_file(entry.path());
    } else {
      contents[name] = "(other)";
    }
  }
  return contents;
}

// A deck's "assets" that is a link to another folder (the presenter's ~/.ssh, say): an upload
// for slot id_ed25519 would write id_ed25519.png there and delete the key pair, the files of the
// slot's stem. Nothing outside the deck folder's own assets folder is written or deleted.
TEST_F(ImageSlots, AnAssetsFolderThatIsALinkIsRefusedAndNothingIsWrittenOrDeleted) {
  // For each target (outside the deck, inside it, nowhere) the upload fails at the folder step
  // with that exact message. Both folders keep their contents, the missing target is not created
  // and the link still points where it did.
  const fs::path keys = root_.path() / "ssh";
  testing::write_file(keys / "id_ed25519", "PRIVATE KEY");
  testing::write_file(keys / "id_ed25519.pub", "PUBLIC KEY");
  const fs::path pictures = deck_dir_ / "pictures";
  testing::write_file(pictures / "id_ed25519.gif", GIF);
  // A link to a folder outside the deck's, one to a folder inside it, and one to nowhere.
  for (const fs::path& target : {keys, pictures, root_.path() / "missing"}) {
    fs::remove(assets_);
    fs::create_directory_symlink(target, assets_);
    const auto keys_before = folder_contents(keys);
    const auto pictures_before = folder_contents(pictures);
    const HttpReply reply = upload("id_ed25519", "a.png", PNG);
    EXPECT_EQ(reply.status, 500u) << target;
    EXPECT_EQ(reply.body,
              "Failed to create assets dir: Too many levels of symbolic links (os error 40)")
        << target;
    EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(folder_contents(keys), keys_before) << target;
    EXPECT_EQ(folder_contents(pictures), pictures_before) << target;
    EXPECT_FALSE(fs::exists(root_.path() / "missing")) << target;
    EXPECT_EQ(fs::read_symlink(assets_), target);
  }
  EXPECT_EQ(folder_contents(keys).size(), 2u);
  EXPECT_TRUE(broadcasts().empty());
}

// Replacing a slot's picture deletes its other files and links (a link alone: what it points at
// stays, wherever that is), never a pipe or a folder of that stem.
TEST_F(ImageSlots, ReplacingASlotDeletesItsFilesAndLinksButNotWhatTheyPointAt) {
  // The old jpg, the links to a key file and to a folder, and the dangling link all share the
  // slot's stem. They are removed, while the FIFO and the real folder of the stem stay, and so
  // does the key file the link led to.
  const fs::path keys = root_.path() / "ssh";
  testing::write_file(keys / "id_ed25519", "PRIVATE KEY");
  fs::create_directories(assets_);
  fs::create_symlink(keys / "id_ed25519", assets_ / "id_ed25519.pub");
  fs::create_directory_symlink(keys, assets_ / "id_ed25519.svg");
  fs::create_symlink(assets_ / "missing.gif", assets_ / "id_ed25519.webp");
  testing::make_named_pipe(assets_ / "id_ed25519.gif");
  fs::create_directories(assets_ / "id_ed25519.d");
  testing::write_file(assets_ / "id_ed25519.jpg", JPEG);

  const HttpReply reply = upload("id_ed25519", "a.png", PNG);
  EXPECT_EQ(reply.status, 200u) << reply.body;
  EXPECT_EQ(asset_names(),
            (std::vector<std::string>{"id_ed25519.d", "id_ed25519.gif", "id_ed25519.png"}));
  EXPECT_EQ(folder_contents(keys),
            (std::map<std::string, std::string>{{"id_ed25519", "PRIVATE KEY"}}));
  EXPECT_EQ(testing::read_file(assets_ / "id_ed25519.png"), PNG);

  // A deck whose own folder is reached through a link uploads as before.
  const fs::path linked = root_.path() / "linked-talk";
  // Only a link at assets itself is refused; a link earlier in the deck's path is not.
  fs::create_directory_symlink(deck_dir_, linked);
  server_.load_deck(linked / "deck.html", "<body></body>");
  EXPECT_EQ(upload("hero", "a.gif", GIF).status, 200u);
  EXPECT_EQ(testing::read_file(assets_ / "hero.gif"), GIF);
}

// A slot whose picture is a link (to a picture kept elsewhere in the deck folder) that gets a
// picture of another kind: the manifest names the new picture, never the link's stale one, and
// the picture the link led to stays.
TEST_F(ImageSlots, TheManifestNamesTheNewPictureOfASlotWhoseOldOneWasALink) {
  // Each slot's .png is a link into pictures/. After each slot gets a jpg, the manifest must list
  // only .jpg paths.
  const fs::path pictures = deck_dir_ / "pictures";
  fs::create_directories(assets_);
  std::vector<std::string> slots;
  for (int i = 0; i < 8; ++i) {
    const std::string slot = "slot" + std::to_string(i);
    testing::write_file(pictures / (slot + ".png"), PNG);
    fs::create_symlink(pictures / (slot + ".png"), assets_ / (slot + ".png"));
    slots.push_back(slot);
  }
  json::Json expected = json::Json::object();
  for (const auto& slot : slots) {
    ASSERT_EQ(upload(slot, "a.jpg", JPEG).status, 200u) << slot;
    expected[slot] = "/slides/assets/" + slot + ".jpg";
  }
  EXPECT_EQ(http_get(server_.port(), "/image-manifest").body, json::write_compact(expected));
  for (const auto& slot : slots) {
    // symlink_status sees the link itself, so a dangling link left behind would still count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(assets_ / (slot + ".png")))) << slot;
    EXPECT_EQ(testing::read_file(pictures / (slot + ".png")), PNG) << slot;
  }
}

// An "assets" that is a link, which uploads refuse, lists nothing: not the pictures of the folder
// it leads to, wherever that lies.
TEST_F(ImageSlots, TheManifestOfAnAssetsFolderThatIsALinkIsEmpty) {
  const fs::path outside = root_.path() / "elsewhere";
  const fs::path inside = deck_dir_ / "pictures";
  for (const fs::path& folder : {outside, inside}) {
    testing::write_file(folder / "hero.png", PNG);
  }
  // For each target the manifest is 200 with "{}", whether the link leads outside, inside the deck
  // folder or nowhere.
  for (const fs::path& target : {outside, inside, root_.path() / "missing"}) {
    fs::remove(assets_);
    fs::create_directory_symlink(target, assets_);
    const HttpReply reply = http_get(server_.port(), "/image-manifest");
    EXPECT_EQ(reply.status, 200u) << target;
    EXPECT_EQ(reply.body, "{}") << target;
  }
  // A deck folder reached through a link still lists its own assets.
  fs::remove(assets_);
  // assets is a real folder again; loading through linked-talk still lists it, so only a link at
  // assets empties the manifest.
  testing::write_file(assets_ / "hero.png", PNG);
  const fs::path linked = root_.path() / "linked-talk";
  fs::create_directory_symlink(deck_dir_, linked);
  server_.load_deck(linked / "deck.html", "<body></body>");
  EXPECT_EQ(http_get(server_.port(), "/image-manifest").body,
            "{\"hero\":\"/slides/assets/hero.png\"}");
}

// The deck's folder deleted while the deck is presented: an upload makes only "assets", inside a
// deck folder that exists, and never the deck folder again.
TEST_F(ImageSlots, AnUploadIntoADeckFolderThatIsGoneFailsAndMakesNoFolder) {
  // With the whole deck folder gone, the upload fails at the folder step and does not recreate it.
  // symlink_status also catches a link left in its place.
  fs::remove_all(deck_dir_);
  const HttpReply reply = upload("hero", "a.png", PNG);
  EXPECT_EQ(reply.status, 500u);
  EXPECT_EQ(reply.body, "Failed to create assets dir: No such file or directory (os error 2)");
  EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_FALSE(fs::exists(fs::symlink_status(deck_dir_)));
  EXPECT_TRUE(broadcasts().empty());

  fs::create_directories(deck_dir_);
  // Once the deck folder exists again, the upload creates assets itself.
  EXPECT_EQ(upload("hero", "a.png", PNG).status, 200u);
  EXPECT_EQ(asset_names(), std::vector<std::string>{"hero.png"});
}

}  // namespace
}  // namespace tessavaron::server
