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

// Padded base64, used to carry minisign's key and signature files in the form the settings and
// manifest hold. Each 3-byte group becomes four characters. A last lone byte gives two characters
// and "==", a last pair gives three and "=", so 4 input bytes yield 8 characters.
std::string base64(const std::string& bytes) {
  static constexpr char ALPHABET[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // i + 2 < size keeps every read in range; 0, 1 or 2 bytes remain after the loop.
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
    // If minisign is absent or key generation fails, available_ stays false and UpdaterTest skips
    // rather than fails. stdin from /dev/null keeps the tool from waiting for input.
    available_ = std::system("command -v minisign >/dev/null 2>&1") == 0;
    if (!available_) {
      return;
    }
    // Paths are wrapped in single quotes so the shell takes each one as a single word.
    const auto command = "minisign -G -W -p '" + public_path().string() + "' -s '" +
                         secret_path().string() + "' >/dev/null 2>&1 </dev/null";
    available_ = std::system(command.c_str()) == 0;
  }
  bool available() const { return available_; }
  // Base64 of the public-key file, as the configuration holds it.
  std::string pubkey() const { return base64(read_file(public_path())); }
  // Base64 of the signature file of `bytes`.
  std::string sign(const std::string& bytes) const {
    // Each signing overwrites the same payload file; minisign writes the signature beside it as
    // payload.minisig. A failed signing yields an empty string.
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

// Each test gets its own key pair and local HTTP server; without minisign every test is skipped in
// SetUp.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!keys_.available()) {
      GTEST_SKIP() << "minisign is not installed";
    }
  }

  // Points at the server's /latest.json with this fixture's public key, and with 0.9.1 as the
  // running version that the version tests compare against.
  UpdateSettings settings() const {
    UpdateSettings settings;
    settings.endpoints = {server_.url("/latest.json")};
    settings.pubkey = keys_.pubkey();
    settings.current_version = "0.9.1";
    return settings;
  }

  // Serves a manifest whose only platform entry is under `platform` and points at
  // /download/tessavaron with the given signature. The tests call it again to serve a new manifest
  // on the same path.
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

// While the check waits on a response delayed 1.5 s, the test finds the socket connected to the
// server's port and requires FD_CLOEXEC on it. A program started in the meantime therefore does
// not inherit the connection.
TEST_F(UpdaterTest, ItsConnectionIsNotInheritedByProgramsStartedMeanwhile) {
  testing::ScriptedResponse slow;
  slow.delay = std::chrono::milliseconds(1'500);
  slow.body = R"({"version":"0.9.0","platforms":{}})";
  server_.on("/latest.json", slow);
  // Runs on another thread so this one can inspect the connection while the request is pending.
  auto check = std::async(std::launch::async, [&] { return check_for_update(settings()); });

  const auto connection = testing::wait_for_connection_to(server_.port());
  ASSERT_TRUE(connection.has_value()) << "the check never connected";
  EXPECT_NE(fcntl(*connection, F_GETFD) & FD_CLOEXEC, 0);
  // Lets the check finish before the fixture's server is torn down.
  check.wait();
}

TEST_F(UpdaterTest, GoodUpdateIsFoundDownloadedVerifiedAndInstalled) {
  // A real program for this machine: the ELF check before the replacement takes it.
  const std::string program_bytes = read_file("/bin/true");
  serve_manifest("1.0.0", keys_.sign(program_bytes));
  server_.on("/download/tessavaron", 200, program_bytes, "application/octet-stream");

  // The result holds an optional update: ok with no value means no update, while ok with a value
  // carries the manifest's fields and the running version.
  auto found = check_for_update(settings());
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(found->has_value());
  const auto& update = **found;
  EXPECT_EQ(update.version, "1.0.0");
  EXPECT_EQ(update.current_version, "0.9.1");
  EXPECT_EQ(update.body, "Notes");
  EXPECT_EQ(update.date, "2026-12-01T10:00:00Z");

  // The check makes exactly one request, for the manifest, and sends the Accept and User-Agent
  // headers shown.
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  bool accepts_json = false;
  std::string agent;
  for (const auto& [name, value] : requests[0].headers) {
    if (name == "Accept" && value == "application/json") {
      accepts_json = true;
    }
    if (name == "User-Agent") {
      agent = value;
    }
  }
  EXPECT_TRUE(accepts_json);
  EXPECT_EQ(agent, "tessavaron-updater");

  std::optional<std::uint64_t> announced;
  std::size_t received = 0;
  bool finished = false;
  // Three callbacks: the announced length if there is one, the size of each chunk received, and
  // the end. The chunk sizes must add up to the body size.
  DownloadProgress progress{[&](std::optional<std::uint64_t> length) { announced = length; },
                            [&](std::size_t length) { received += length; },
                            [&] { finished = true; }};
  auto download = download_verified(update, keys_.pubkey(), progress);
  ASSERT_TRUE(download.ok()) << download.error();
  EXPECT_EQ(read_file(download->file()), program_bytes);
  EXPECT_EQ(announced, program_bytes.size());
  EXPECT_EQ(received, program_bytes.size());
  EXPECT_TRUE(finished);

  TempDir dir;
  const auto program = dir.path() / "tessavaron";
  write_file(program, read_file("/bin/false"));
  ::chmod(program.c_str(), 0755);
  // The verified file goes straight to replace_program_file; being /bin/true, it passes the ELF
  // check.
  auto previous = replace_program_file(program, download->file());
  ASSERT_TRUE(previous.ok()) << previous.error();
  EXPECT_EQ(read_file(program), program_bytes);
  struct stat info {};
  ASSERT_EQ(::stat(program.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  // Once the new program has started, nothing but the program is left in its folder.
  previous->discard();
  // A single entry left means discard() removed the kept previous file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The download goes to a file only this user can read, in a folder of its own, and no byte of
// it is left once it is done with, or when it fails.
TEST_F(UpdaterTest, TheDownloadIsAPrivateFileThatGoesWithItsObject) {
  TempDir temporary;
  // TMPDIR is pointed at a fresh folder so the test sees exactly what download_verified leaves
  // there; the old value is put back at the end.
  const char* saved = std::getenv("TMPDIR");
  const std::string saved_text = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", temporary.path().c_str(), 1);
  const std::string program_bytes(300'000, 'u');
  serve_manifest("1.0.0", keys_.sign(program_bytes));
  server_.on("/download/tessavaron", 200, program_bytes, "application/octet-stream");
  auto found = check_for_update(settings());
  ASSERT_TRUE(found.ok() && found->has_value());
  {
    auto download = download_verified(**found, keys_.pubkey(), {});
    ASSERT_TRUE(download.ok()) << download.error();
    // The file lies in a folder of its own directly inside TMPDIR, with mode 0700 on the folder
    // and 0600 on the file.
    EXPECT_EQ(download->file().parent_path().parent_path(), temporary.path());
    struct stat info {};
    ASSERT_EQ(::stat(download->folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(download->file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(read_file(download->file()), program_bytes);
  }
  // Leaving the scope destroyed the download object, and with it the file and its folder.
  EXPECT_TRUE(fs::is_empty(temporary.path()));

  // A signature that does not verify, an error status, a file announced larger than the cap.
  serve_manifest("1.0.0", keys_.sign("another file"));
  found = check_for_update(settings());
  ASSERT_TRUE(found.ok() && found->has_value());
  auto refused = download_verified(**found, keys_.pubkey(), {});
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("Failed to verify the update: ")) << refused.error();
  EXPECT_TRUE(fs::is_empty(temporary.path()));

  testing::ScriptedResponse huge;
  // The announced Content-Length is one byte over MAX_UPDATE_BYTES while the body is only 1,000
  // bytes. The refusal therefore rests on the announced length, and its message names the 512 MB
  // cap.
  huge.headers = {{"Content-Length", std::to_string(MAX_UPDATE_BYTES + 1)}};
  huge.omit_content_length = true;
  huge.body = std::string(1000, 'h');
  server_.on("/download/tessavaron", huge);
  auto too_large = download_verified(**found, keys_.pubkey(), {});
  ASSERT_FALSE(too_large.ok());
  EXPECT_EQ(too_large.error(), "Failed to download the update: it is larger than 512 MB");
  EXPECT_TRUE(fs::is_empty(temporary.path()));

  if (saved != nullptr) {
    ::setenv("TMPDIR", saved_text.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

// Three refusals at download time: a signature over other bytes, a signature by another key, and
// signature text that is not base64.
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
  // A second key pair makes a well-formed signature by a key other than the configured one, and
  // the error says so.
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
  // A 204 from the endpoint means no update, not an error.
  server_.on("/latest.json", 204, "");
  auto found = check_for_update(settings());
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_FALSE(found->has_value());
}

TEST_F(UpdaterTest, SameOrOlderVersionMeansNoUpdate) {
  // Equal, older, and a pre-release of the running version all count as no update, since a
  // pre-release sorts below its release. check_for_update does not verify signatures, as the
  // bad-signature test shows, so any base64 text serves here.
  for (const char* version : {"0.9.1", "0.9.0", "0.9.1-rc.1"}) {
    serve_manifest(version, "c2ln");
    auto found = check_for_update(settings());
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_FALSE(found->has_value()) << version;
  }
}

TEST_F(UpdaterTest, MissingPlatformIsAnError) {
  // The manifest lists only another platform, and the error names the key the client looked for.
  serve_manifest("1.0.0", "c2ln", "windows-x86_64");
  auto found = check_for_update(settings());
  ASSERT_FALSE(found.ok());
  EXPECT_NE(found.error().find("linux-x86_64"), std::string::npos) << found.error();
}

TEST_F(UpdaterTest, FailingEndpointIsAnErrorAndTheNextEndpointIsTried) {
  // A lone 500 is an error mentioning the status. With a second endpoint answering 204, the check
  // succeeds with no update and the first endpoint's failure is not reported.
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
  // The check succeeds; the 404 shows only when downloading, and the message names the status.
  serve_manifest("1.0.0", "c2ln");
  server_.on("/download/tessavaron", 404, "gone");
  auto found = check_for_update(settings());
  ASSERT_TRUE(found.ok() && found->has_value());
  auto bytes = download_verified(**found, keys_.pubkey(), {});
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error(), "Failed to download the update: the server answered with status 404");
}

TEST_F(UpdaterTest, TheConfiguredKeyFormIsAccepted) {
  // The base64 of minisign's public-key file decodes, while base64 of other text and text that is
  // not base64 are refused.
  auto key = decode_public_key(keys_.pubkey());
  EXPECT_TRUE(key.ok()) << key.error();
  EXPECT_FALSE(decode_public_key("bm90IGEga2V5").ok());
  EXPECT_FALSE(decode_public_key("***").ok());
}

// A pkexec of the test's own, first on PATH for the life of the object: it writes the arguments
// it was given (one a line) and a copy of the package to its folder, and ends with `status`.
class StandInPkexec {
 public:
  // Puts its folder first on PATH so the code under test runs the script written here as pkexec;
  // the destructor puts PATH back. Copying is deleted so PATH is restored only once.
  explicit StandInPkexec(int status) : saved_path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    // The script logs each argument on its own line and copies its fourth argument, the package
    // path after apt-get install -y, since that file is gone once install_verified returns.
    write_file(dir_.path() / "pkexec", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log().string() +
                                           "'\ncp \"$4\" '" + package_copy().string() + "'\nexit " +
                                           std::to_string(status) + "\n");
    fs::permissions(dir_.path() / "pkexec", fs::perms(0755));
    ::setenv("PATH", (dir_.path().string() + ":" + saved_path_).c_str(), 1);
  }
  ~StandInPkexec() { ::setenv("PATH", saved_path_.c_str(), 1); }
  StandInPkexec(const StandInPkexec&) = delete;
  StandInPkexec& operator=(const StandInPkexec&) = delete;
  fs::path log() const { return dir_.path() / "arguments"; }
  fs::path package_copy() const { return dir_.path() / "package"; }
  // The log exists only if the script ran.
  bool ran() const { return fs::exists(log()); }

 private:
  TempDir dir_;
  std::string saved_path_;
};

// A program its package installed (its file not writable) is updated by the package manager,
// through the system's authentication prompt, with the verified package file.
TEST_F(UpdaterTest, APackageInstalledProgramInstallsTheVerifiedPackageThroughPkexec) {
  // A minimal ar archive whose first member is debian-binary, enough for the check that a file is
  // a Debian package.
  const std::string package =
      "!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n";
  TempDir dir;
  const auto program = dir.path() / "tessavaron";
  write_file(program, read_file("/bin/false"));
  // Both entries: the package key is taken over the plain one when the program asks for it.
  const std::string manifest = R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":")" +
                               server_.url("/download/tessavaron") + R"(","signature":")" +
                               keys_.sign("a program") + R"("},"linux-x86_64-deb":{"url":")" +
                               server_.url("/download/tessavaron.deb") + R"(","signature":")" +
                               keys_.sign(package) + "\"}}}";
  server_.on("/latest.json", 200, manifest, "application/json");
  server_.on("/download/tessavaron.deb", 200, package, "application/vnd.debian.binary-package");
  auto with_package = settings();
  // A deb bundle type makes the check select the linux-x86_64-deb entry.
  with_package.bundle_type = bundle_type_of(InstallKind::DebPackage);
  auto found = check_for_update(with_package);
  ASSERT_TRUE(found.ok() && found->has_value()) << (found.ok() ? "" : found.error());
  EXPECT_EQ((*found)->download_url, server_.url("/download/tessavaron.deb"));

  {
    StandInPkexec pkexec(0);
    auto download = download_verified(**found, keys_.pubkey(), {});
    ASSERT_TRUE(download.ok()) << download.error();
    // With the package kind, the verified file is placed as download.deb in the download folder
    // and given to pkexec apt-get install -y. No previous file is returned, and download.deb is
    // gone afterwards.
    auto installed = install_verified(*download, program, InstallKind::DebPackage);
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_FALSE(installed->has_value());  // the package manager keeps its own way back
    const auto named = download->folder() / "download.deb";
    EXPECT_EQ(read_file(pkexec.log()), "apt-get\ninstall\n-y\n" + named.string() + "\n");
    EXPECT_EQ(read_file(pkexec.package_copy()), package);
    EXPECT_FALSE(fs::exists(named));
  }
  {
    // The prompt dismissed: an error with the cause, and the program as it was.
    StandInPkexec refused(126);
    auto download = download_verified(**found, keys_.pubkey(), {});
    ASSERT_TRUE(download.ok()) << download.error();
    auto installed = install_verified(*download, program, InstallKind::DebPackage);
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error(),
              "Failed to install the update: pkexec apt-get install ended with status 126 (the "
              "authentication was dismissed or refused)");
    EXPECT_TRUE(refused.ran());
    EXPECT_EQ(read_file(program), read_file("/bin/false"));
  }
  {
    // A package whose signature does not verify never reaches pkexec; nor does a verified file
    // that is no package.
    StandInPkexec pkexec(0);
    // The signature under the deb key is over other bytes, so download_verified fails and the
    // script never runs.
    serve_manifest("1.0.0", keys_.sign("another package"), "linux-x86_64-deb");
    server_.on("/download/tessavaron", 200, package, "application/octet-stream");
    found = check_for_update(with_package);
    ASSERT_TRUE(found.ok() && found->has_value());
    EXPECT_FALSE(download_verified(**found, keys_.pubkey(), {}).ok());

    // /bin/true is signed properly and downloads, but install_verified refuses it as no Debian
    // package before calling pkexec.
    const std::string not_a_package = read_file("/bin/true");
    serve_manifest("1.0.0", keys_.sign(not_a_package), "linux-x86_64-deb");
    server_.on("/download/tessavaron", 200, not_a_package, "application/octet-stream");
    found = check_for_update(with_package);
    ASSERT_TRUE(found.ok() && found->has_value());
    auto download = download_verified(**found, keys_.pubkey(), {});
    ASSERT_TRUE(download.ok()) << download.error();
    auto installed = install_verified(*download, program, InstallKind::DebPackage);
    ASSERT_FALSE(installed.ok());
    EXPECT_NE(installed.error().find("is not a Debian package"), std::string::npos)
        << installed.error();
    EXPECT_FALSE(pkexec.ran());
  }
}

}  // namespace
}  // namespace tessavaron::update
