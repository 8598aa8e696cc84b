/*
 * Tests the embedded asset lookup: content types chosen by extension, requests mapped to stored
 * files with the entry page answering routes, refusal of missing or escaping paths, errors for
 * damaged compressed data, and a pass over the real embedded front end. Test tables come from
 * AssetTable, which Brotli-compresses each given file. It keeps the originals and the packed bytes
 * in its own storage, so the EmbeddedAsset rows that point at them stay usable for as long as the
 * AssetTable lives.
 */
#include "shell/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessavaron::shell {
namespace {

// One test file: its request path, its uncompressed text and its Brotli output, owned here because
// the table row only points at the packed bytes.
struct PackedFile {
  std::string path;
  std::string content;
  std::vector<unsigned char> packed;
};

class AssetTable {
 public:
  explicit AssetTable(const std::vector<std::pair<std::string, std::string>>& files) {
    // Rows are built in a second loop, after files_ has stopped growing, so no later push_back can
    // move the members the rows refer to.
    files_.reserve(files.size());
    for (auto& [path, content] : files) {
      PackedFile file{
          path, content,
          std::vector<unsigned char>(BrotliEncoderMaxCompressedSize(content.size()) + 16)};
      // The buffer holds Brotli's worst case plus slack; size goes in as that capacity and comes
      // back as the written length, to which the buffer is trimmed.
      std::size_t size = file.packed.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                            reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                            file.packed.data());
      file.packed.resize(size);
      files_.push_back(std::move(file));
    }
    for (const auto& file : files_) {
      // Each row is path, packed data, packed length and unpacked length; the last is what the
      // embedded test compares with the unpacked bytes.
      table_.push_back({file.path, file.packed.data(), file.packed.size(), file.content.size()});
    }
  }
  std::span<const EmbeddedAsset> table() const { return table_; }

 private:
  std::vector<PackedFile> files_;
  std::vector<EmbeddedAsset> table_;
};

// Matching uses the extension without regard to case, as "/a/B.PNG" shows; names with no extension
// or an unknown one fall back to application/octet-stream.
TEST(ContentTypes, ByExtensionIgnoringCase) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-CYq2UtCP.js", "text/javascript"},
      {"/assets/index-CysI9DGF.css", "text/css"},
      {"/fonts/manrope-latin.woff2", "font/woff2"},
      {"/favicon.svg", "image/svg+xml"},
      {"/a/B.PNG", "image/png"},
      {"/data.json", "application/json"},
      {"/x.wasm", "application/wasm"},
      {"/noextension", "application/octet-stream"},
      {"/odd.xyz", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
  }
}

// A bare root, an empty request and an extensionless route such as "/present" all resolve to the
// entry page; query and fragment are cut and percent escapes decoded before lookup, and binary and
// empty files come back byte for byte.
TEST(LoadAsset, ServesFilesAndTheEntryPageForRoutes) {
  AssetTable assets({{"/index.html", "<!doctype html><div id=root></div>"},
                     {"/assets/app.js", "console.log('app')"},
                     {"/fonts/a b.woff2", std::string("\0\1\2binary", 9)},
                     {"/empty.txt", ""}});
  const struct {
    const char* request;
    const char* path;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/present", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/assets/app.js?v=3#top", "/assets/app.js"},
      {"/fonts/a%20b.woff2", "/fonts/a b.woff2"},
      {"/empty.txt", "/empty.txt"},
  };
  for (const auto& c : cases) {
    auto asset = load_asset(assets.table(), c.request);
    ASSERT_TRUE(asset.ok()) << c.request << ": " << asset.error();
    EXPECT_EQ(asset->path, c.path) << c.request;
  }
  auto script = load_asset(assets.table(), "/assets/app.js");
  EXPECT_EQ(script->bytes, "console.log('app')");
  EXPECT_EQ(script->content_type, "text/javascript");
  EXPECT_EQ(load_asset(assets.table(), "/fonts/a%20b.woff2")->bytes,
            std::string("\0\1\2binary", 9));
}

// A missing name with an extension is not found rather than falling back to the entry page, ".."
// segments fail whether plain or percent-encoded, and a source-map name beside a real file is
// refused.
TEST(LoadAsset, MissingFilesAreNotFoundAndPathsCannotEscape) {
  AssetTable assets({{"/index.html", "entry"}, {"/assets/app.js", "js"}});
  for (const char* request : {"/assets/missing.js", "/../../etc/passwd.txt",
                              "/%2e%2e/%2e%2e/etc/hosts.conf", "/assets/app.js.map"}) {
    auto asset = load_asset(assets.table(), request);
    EXPECT_FALSE(asset.ok()) << request;
  }
}

TEST(LoadAsset, DamagedDataIsAnErrorNotGarbage) {
  static const unsigned char junk[] = {0xff, 0x00, 0x12, 0x34};
  // The row claims 100 unpacked bytes over four bytes that are not Brotli output; the error text
  // must say the data is damaged.
  const EmbeddedAsset table[] = {{"/index.html", junk, sizeof junk, 100}};
  auto asset = load_asset(table, "/");
  ASSERT_FALSE(asset.ok());
  EXPECT_NE(asset.error().find("damaged"), std::string::npos);
}

// Over the real embedded table, every row must unpack to its recorded size with a known content
// type, and the entry page must carry the expected title and root element.
TEST(EmbeddedFrontEnd, EveryFileUnpacksAndTheEntryPageIsThere) {
  const auto table = embedded_assets();
  ASSERT_FALSE(table.empty());
  bool has_entry = false;
  for (const auto& file : table) {
    auto asset = load_asset(table, file.path);
    ASSERT_TRUE(asset.ok()) << file.path << ": " << asset.error();
    EXPECT_EQ(asset->bytes.size(), file.size);
    EXPECT_NE(asset->content_type, "application/octet-stream") << file.path;
    if (file.path == "/index.html") {
      has_entry = true;
      EXPECT_NE(asset->bytes.find("<title>Tessavaron</title>"), std::string::npos);
      EXPECT_NE(asset->bytes.find("id=\"root\""), std::string::npos);
    }
  }
  EXPECT_TRUE(has_entry);
}

}  // namespace
}  // namespace tessavaron::shell
