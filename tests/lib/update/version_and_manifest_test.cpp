/*
 * Checks the updater's pure helpers: semantic version parsing and ordering, reading a release
 * manifest and choosing its platform entry, filling placeholders in an endpoint URL, and building
 * the command line that runs a Windows installer. None of these tests touch the network or files.
 * Each one walks a table of inputs and expected results.
 */
#include <gtest/gtest.h>

#include "lib/update/installer.hpp"
#include "lib/update/release_manifest.hpp"
#include "lib/update/semver.hpp"

namespace tessavaron::update {
namespace {

// Parses both texts and maps compare's result to -1, 0 or 1. That result is compared with nullptr,
// the way a three-way comparison result is compared with a literal zero.
int order(std::string_view a, std::string_view b) {
  auto x = parse_semver(a);
  auto y = parse_semver(b);
  EXPECT_TRUE(x.ok()) << a;
  EXPECT_TRUE(y.ok()) << b;
  const auto result = compare(*x, *y);
  return result < nullptr ? -1 : result > nullptr ? 1 : 0;
}

// Numeric parts compare as numbers, so 0.10.0 is above 0.9.1, and a pre-release sorts below its
// release. Numeric pre-release identifiers compare as numbers and rank below alphanumeric ones,
// and a longer list wins when the shared part is equal. Build metadata is ignored and a leading v
// is accepted.
TEST(SemanticVersion, OrdersByTheRulesOfSemanticVersioning) {
  const struct {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"0.9.1", "0.9.1", 0},
      {"0.9.2", "0.9.1", 1},
      {"0.10.0", "0.9.1", 1},
      {"1.0.0", "0.99.99", 1},
      {"0.9.0", "0.9.1", -1},
      {"1.0.0-beta", "1.0.0", -1},
      {"1.0.0-alpha", "1.0.0-beta", -1},
      {"1.0.0-alpha.2", "1.0.0-alpha.10", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-1", "1.0.0-alpha", -1},
      {"1.0.0+build.7", "1.0.0", 0},
      {"v0.9.2", "0.9.1", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(order(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  }
}

// Refused: fewer or more than three parts, leading zeros in a number or numeric pre-release
// identifier, a non-numeric part, an empty part or pre-release, and leading space.
TEST(SemanticVersion, RefusesMalformedVersions) {
  for (const char* text :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1..3", " 1.2.3"}) {
    EXPECT_FALSE(parse_semver(text).ok()) << text;
  }
}

// Entry keys are os-arch, with -bundle appended when a bundle type is given; a missing entry's
// error names the key looked up.
TEST(ReleaseManifest, ReadsPlatformsAndPicksTheLinuxEntry) {
  auto manifest = parse_release_manifest(R"({
    "version": "1.2.0", "notes": "Faster", "pub_date": "2026-12-01T10:00:00Z",
    "platforms": {
      "windows-x86_64": {"url": "https://h/w.exe", "signature": "c2ln"},
      "linux-x86_64": {"url": "https://h/tessavaron", "signature": "bGlu"},
      "linux-x86_64-deb": {"url": "https://h/t.deb", "signature": "ZGVi"}
    }})");
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->version, "1.2.0");
  EXPECT_EQ(manifest->notes, "Faster");
  EXPECT_EQ(manifest->pub_date, "2026-12-01T10:00:00Z");
  auto plain = select_platform(*manifest, "linux", "x86_64", "");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->url, "https://h/tessavaron");
  auto deb = select_platform(*manifest, "linux", "x86_64", "deb");
  ASSERT_TRUE(deb.ok());
  EXPECT_EQ(deb->url, "https://h/t.deb");
  auto missing = select_platform(*manifest, "linux", "aarch64", "");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("linux-aarch64"), std::string::npos);
}

// A manifest with url and signature at top level and no platforms serves any platform; absent
// notes stay empty.
TEST(ReleaseManifest, TopLevelEntryServesEveryPlatform) {
  auto manifest =
      parse_release_manifest(R"({"version": "2.0.0", "url": "https://h/x", "signature": "cw=="})");
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_FALSE(manifest->notes.has_value());
  auto entry = select_platform(*manifest, "linux", "x86_64", "");
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(entry->url, "https://h/x");
}

// Each error must contain the named text; a key given twice is refused as well.
TEST(ReleaseManifest, ErrorsNameWhatIsWrong) {
  const struct {
    const char* text;
    const char* names;
  } cases[] = {
      {"not json", "invalid release manifest"},
      {"[]", "not a JSON object"},
      {R"({"platforms": {}})", "`version`"},
      {R"({"version": 3, "platforms": {}})", "`version`"},
      {R"({"version": "1.0.0"})", "`url`"},
      {R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "u"}}})", "`signature`"},
      {R"({"version": "1.0.0", "version": "2.0.0", "platforms": {}})", "version"},
  };
  for (const auto& c : cases) {
    auto manifest = parse_release_manifest(c.text);
    ASSERT_FALSE(manifest.ok()) << c.text;
    EXPECT_NE(manifest.error().find(c.names), std::string::npos) << manifest.error();
  }
}

// Double-brace placeholders are replaced even when the braces are percent-encoded, with hex digits
// in either case; a URL without placeholders comes back unchanged.
TEST(Endpoint, PlaceholdersAreReplacedAlsoWhenPercentEncoded) {
  const EndpointValues values{"0.9.1", "linux", "x86_64", "deb"};
  EXPECT_EQ(expand_endpoint("https://h/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}",
                            values),
            "https://h/linux/x86_64/0.9.1?b=deb");
  EXPECT_EQ(expand_endpoint("https://h/%7B%7Btarget%7D%7D-%7b%7barch%7d%7d", values),
            "https://h/linux-x86_64");
  EXPECT_EQ(expand_endpoint("https://h/latest.json", values), "https://h/latest.json");
}

// An .exe, matched in any case, runs itself with the shell verb open: /P and /R for Passive, /S
// and /R for Quiet, neither for BasicUi, then /UPDATE, /ARGS and the app arguments. An .msi runs
// msiexec from System32 under the given Windows folder with no verb, one of /passive, /quiet or
// /qb+, then /promptrestart, AUTOLAUNCHAPP=True, and any app arguments quoted into one
// LAUNCHAPPARGS.
TEST(WindowsInstaller, ArgumentListsOfEveryModeAndKind) {
  const std::vector<std::string> none;
  const std::vector<std::string> args = {"--flag", "a b"};
  const struct {
    const char* path;
    InstallMode mode;
    const std::vector<std::string>* app_args;
    std::string program;
    std::vector<std::string> expected;
    std::string verb;
  } cases[] = {
      {"C:\\T\\setup.exe",
       InstallMode::Passive,
       &none,
       "C:\\T\\setup.exe",
       {"/P", "/R", "/UPDATE", "/ARGS"},
       "open"},
      {"C:\\T\\setup.EXE",
       InstallMode::Quiet,
       &args,
       "C:\\T\\setup.EXE",
       {"/S", "/R", "/UPDATE", "/ARGS", "--flag", "a b"},
       "open"},
      {"C:\\T\\setup.exe",
       InstallMode::BasicUi,
       &none,
       "C:\\T\\setup.exe",
       {"/UPDATE", "/ARGS"},
       "open"},
      {"C:\\T\\app.msi",
       InstallMode::Passive,
       &none,
       "C:\\Windows\\System32\\msiexec.exe",
       {"/i", "C:\\T\\app.msi", "/passive", "/promptrestart", "AUTOLAUNCHAPP=True"},
       ""},
      {"C:\\T\\app.msi",
       InstallMode::Quiet,
       &args,
       "C:\\Windows\\System32\\msiexec.exe",
       {"/i", "C:\\T\\app.msi", "/quiet", "/promptrestart", "AUTOLAUNCHAPP=True",
        "LAUNCHAPPARGS=\"--flag\" \"a b\""},
       ""},
      {"C:\\T\\app.msi",
       InstallMode::BasicUi,
       &none,
       "C:\\Windows\\System32\\msiexec.exe",
       {"/i", "C:\\T\\app.msi", "/qb+", "/promptrestart", "AUTOLAUNCHAPP=True"},
       ""},
  };
  for (const auto& c : cases) {
    auto launch = windows_installer_launch(c.path, c.mode, *c.app_args, "C:\\Windows");
    ASSERT_TRUE(launch.ok()) << c.path;
    EXPECT_EQ(launch->program, c.program);
    EXPECT_EQ(launch->arguments, c.expected) << c.path;
    EXPECT_EQ(launch->shell_verb, c.verb);
  }
  // Any other extension, such as .zip, gets no launch.
  EXPECT_FALSE(
      windows_installer_launch("C:\\T\\app.zip", InstallMode::Passive, none, "C:\\Windows").ok());
}

}  // namespace
}  // namespace tessavaron::update
