// The updater against a real local server, with keys and signatures made by the real minisign.

#include "lib/update/update_client.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>

#include "lib/update/installer.hpp"
#include "lib/update/minisign.hpp"
#include "support/local_http_server.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::update {
namespace {

namespace fs = std::filesystem;
using testing::LocalHttpServer;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::string base64(const std::string& bytes) {
  static constexpr char ALPHABET[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {ALPHABET[n >> 18], ALPHABET[(n >> 12) & 63], ALPHABET[(n >> 6) & 63], ALPHABET[n & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    out += {ALPHABET[n >> 18], ALPHABET[(n >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {ALPHABET[n >> 18], ALPHABET[(n >> 12) & 63], ALPHABET[(n >> 6) & 63], '='};
  }
  return out;
}

// A minisign key pair in a temporary folder; signs files with the real tool.
class Minisign {
 public:
  Minisign() {
    available_ = std::system("command -v minisign >/dev/null 2>&1") == 0;
    if (!available_) {
      return;
    }
    const auto command = "minisign -G -W -p '" + public_path().string() + "' -s '" +
                         secret_path().string() + "' >/dev/null 2>&1 </dev/null";
    available_ = std::system(command.c_str()) == 0;
  }
  bool available() const { return available_; }
  // Base64 of the public-key file, as the configuration holds it.
  std::string pubkey() const { return base64(read_file(public_path())); }
  // Base64 of the signature file of `bytes`.
  std::string sign(const std::string& bytes) const {
    const auto file = dir_.path() / "payload";
    write_file(file, bytes);
    const auto command = "minisign -S -s '" + secret_path().string() + "' -m '" + file.string() +
                         "' -t 'tessavaron test' >/dev/null 2>&1 </dev/null";
    if (std::system(command.c_str()) != 0) {
      return {};
    }
    return base64(read_file(file.string() + ".minisig"));
  }

 private:
  fs::path public_path() const { return dir_.path() / "key.pub"; }
  fs::path secret_path() const { return dir_.path() / "key.sec"; }
  TempDir dir_;
  bool available_ = false;
};

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!keys_.available()) {
      GTEST_SKIP() << "minisign is not installed";
    }
  }

  UpdateSettings settings() const {
    UpdateSettings settings;
    settings.endpoints = {server_.url("/latest.json")};
    settings.pubkey = keys_.pubkey();
    settings.current_version = "0.9.1";
    return settings;
  }

  void serve_manifest(const std::string& version, const std::string& signature,
                      const char* platform = "linux-x86_64") {
    const std::string manifest =
        std::string(R"({"version":")") + version +
        R"(","notes":"Notes","pub_date":"2026-12-01T10:00:00Z","platforms":{")" + platform +
        R"(":{"url":")" + server_.url("/download/tessavaron") + R"(","signature":")" + signature +
        "\"}}}";
    server_.on("/latest.json", 200, manifest, "application/json");
  }

  Minisign keys_;
  LocalHttpServer server_;
};

TEST_F(UpdaterTest, ItsConnectionIsNotInheritedByProgramsStartedMeanwhile) {
  testing::ScriptedResponse slow;
  slow.delay = std::chrono::milliseconds(1'500);
  slow.body = R"({"version":"0.9.0","platforms":{}})";
  server_.on("/latest.json", slow);
  auto check = std::async(std::launch::async, [&] { return check_for_update(settings()); });

  const auto connection = testing::wait_for_connection_to(server_.port());
  ASSERT_TRUE(connection.has_value()) << "the check never connected";
  EXPECT_NE(fcntl(*connection, F_GETFD) & FD_CLOEXEC, 0);
  check.wait();
}

TEST_F(UpdaterTest, GoodUpdateIsFoundDownloadedVerifiedAndInstalled) {
  const std::string program_bytes = "#!/bin/sh\necho new version\n" + std::string(200000, 'x');
  serve_manifest("1.0.0", keys_.sign(program_bytes));
  server_.on("/download/tessavaron", 200, program_bytes, "application/octet-stream");

  auto found = check_for_update(settings());
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(found->has_value());
  const auto& update = **found;
  EXPECT_EQ(update.version, "1.0.0");
  EXPECT_EQ(update.current_version, "0.9.1");
  EXPECT_EQ(update.body, "Notes");
  EXPECT_EQ(update.date, "2026-12-01T10:00:00Z");

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  bool accepts_json = false;
  for (const auto& [name, value] : requests[0].headers) {
    if (name == "Accept" && value == "application/json") {
      accepts_json = true;
    }
  }
  EXPECT_TRUE(accepts_json);

  std::optional<std::uint64_t> announced;
  std::size_t received = 0;
  bool finished = false;
  DownloadProgress progress{[&](std::optional<std::uint64_t> length) { announced = length; },
                            [&](std::size_t length) { received += length; },
                            [&] { finished = true; }};
  auto bytes = download_verified(update, keys_.pubkey(), progress);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(*bytes, program_bytes);
  EXPECT_EQ(announced, program_bytes.size());
  EXPECT_EQ(received, program_bytes.size());
  EXPECT_TRUE(finished);

  TempDir dir;
  const auto program = dir.path() / "tessavaron";
  write_file(program, "old program");
  ::chmod(program.c_str(), 0755);
  ASSERT_TRUE(replace_program_file(program, *bytes).ok());
  EXPECT_EQ(read_file(program), program_bytes);
  struct stat info {};
  ASSERT_EQ(::stat(program.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  // Nothing but the program is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(UpdaterTest, BadSignatureInstallsNothing) {
  const std::string program_bytes = "the real program";
  serve_manifest("1.0.0", keys_.sign("a different program"));
  server_.on("/download/tessavaron", 200, program_bytes, "application/octet-stream");
  auto found = check_for_update(settings());
  ASSERT_TRUE(found.ok() && found->has_value());
  auto bytes = download_verified(**found, keys_.pubkey(), {});
  ASSERT_FALSE(bytes.ok());
  EXPECT_NE(bytes.error().find("Failed to verify the update"), std::string::npos) << bytes.error();

  // A signature by another key is refused as well.
  Minisign other;
  serve_manifest("1.0.0", other.sign(program_bytes));
  found = check_for_update(settings());
  ASSERT_TRUE(found.ok() && found->has_value());
  bytes = download_verified(**found, keys_.pubkey(), {});
  ASSERT_FALSE(bytes.ok());
  EXPECT_NE(bytes.error().find("another key"), std::string::npos) << bytes.error();

  // Signature text that is not base64.
  serve_manifest("1.0.0", "%%%not base64%%%");
  found = check_for_update(settings());
  ASSERT_TRUE(found.ok() && found->has_value());
  bytes = download_verified(**found, keys_.pubkey(), {});
  ASSERT_FALSE(bytes.ok());
  EXPECT_NE(bytes.error().find("base64"), std::string::npos) << bytes.error();
}

TEST_F(UpdaterTest, NoContentMeansNoUpdate) {
  server_.on("/latest.json", 204, "");
  auto found = check_for_update(settings());
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_FALSE(found->has_value());
}

TEST_F(UpdaterTest, SameOrOlderVersionMeansNoUpdate) {
  for (const char* version : {"0.9.1", "0.9.0", "0.9.1-rc.1"}) {
    serve_manifest(version, "c2ln");
    auto found = check_for_update(settings());
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_FALSE(found->has_value()) << version;
  }
}

TEST_F(UpdaterTest, MissingPlatformIsAnError) {
  serve_manifest("1.0.0", "c2ln", "windows-x86_64");
  auto found = check_for_update(settings());
  ASSERT_FALSE(found.ok());
  EXPECT_NE(found.error().find("linux-x86_64"), std::string::npos) << found.error();
}

TEST_F(UpdaterTest, FailingEndpointIsAnErrorAndTheNextEndpointIsTried) {
  server_.on("/latest.json", 500, "oops");
  auto found = check_for_update(settings());
  ASSERT_FALSE(found.ok());
  EXPECT_NE(found.error().find("500"), std::string::npos) << found.error();

  server_.on("/second.json", 204, "");
  auto with_fallback = settings();
  with_fallback.endpoints.push_back(server_.url("/second.json"));
  found = check_for_update(with_fallback);
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_FALSE(found->has_value());
}

TEST_F(UpdaterTest, FailedDownloadIsAnError) {
  serve_manifest("1.0.0", "c2ln");
  server_.on("/download/tessavaron", 404, "gone");
  auto found = check_for_update(settings());
  ASSERT_TRUE(found.ok() && found->has_value());
  auto bytes = download_verified(**found, keys_.pubkey(), {});
  ASSERT_FALSE(bytes.ok());
  EXPECT_NE(bytes.error().find("404"), std::string::npos) << bytes.error();
}

TEST_F(UpdaterTest, TheConfiguredKeyFormIsAccepted) {
  auto key = decode_public_key(keys_.pubkey());
  EXPECT_TRUE(key.ok()) << key.error();
  EXPECT_FALSE(decode_public_key("bm90IGEga2V5").ok());
  EXPECT_FALSE(decode_public_key("***").ok());
}

TEST(ReplaceProgramFile, MissingProgramIsAnErrorAndLeavesNothingBehind) {
  TempDir dir;
  auto replaced = replace_program_file(dir.path() / "absent", "bytes");
  ASSERT_FALSE(replaced.ok());
  EXPECT_NE(replaced.error().find("Failed to install the update"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace tessavaron::update
