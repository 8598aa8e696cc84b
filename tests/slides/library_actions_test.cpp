// The sample lookup, the onboarding marker, revealing a file and the two dialogs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <future>
#include <sstream>
#include <thread>
#include <utility>

#include "lib/reveal_in_folder.hpp"
#include "lib/runtime.hpp"
#include "slides/library_fixture.hpp"
#include "slides/sample_deck.hpp"
#include "support/fake_app_handle.hpp"
#include "support/wait.hpp"

namespace tessavaron::slides {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::is_reaped;
using testing::read_file;
using ::testing::StartsWith;
using testing::write_file;

// Each test starts in its own working directory, two levels below the fixture's folder, so both
// samples() and parent_samples() are folders that only the test fills.
class SampleDeck : public testing::LibraryTest {
 protected:
  // Success and failure both carry a JSON string: the deck's path or the error message. Prefixing
  // the failure with "error: " lets one EXPECT_EQ check either outcome.
  std::string sample_path_or_error() {
    CommandReply reply = call("load_sample_presentation");
    auto value = json::Json::parse(reply.json);
    return reply.ok ? value.get<std::string>() : "error: " + value.get<std::string>();
  }
  fs::path samples() const { return work_dir() / "samples"; }
  fs::path parent_samples() const { return work_dir().parent_path() / "samples"; }
};

// Another deck sits beside the introduction file, yet the introduction file is the answer,
// resolved to its canonical path.
TEST_F(SampleDeck, PrefersTheIntroductionDeck) {
  write_file(samples() / "aaa.html", "x");
  write_file(samples() / INTRO_SAMPLE_FILE, "x");
  EXPECT_EQ(sample_path_or_error(), fs::canonical(samples() / INTRO_SAMPLE_FILE).string());
}

// With no introduction file, code point order picks the deck. '0' (0x30) comes before 'A' (0x41),
// which comes before 'a' (0x61), but "0.txt" has no deck extension. That leaves "A.html" ahead of
// "B.HTML", "a.htm" and "b.html".
TEST_F(SampleDeck, OtherwiseTakesTheFirstDeckByCodePointOrder) {
  for (const char* name : {"b.html", "a.htm", "A.html", "0.txt", "B.HTML"}) {
    write_file(samples() / name, "x");
  }
  EXPECT_EQ(sample_path_or_error(), fs::canonical(samples() / "A.html").string());
}

// samples/x.html is a folder, so it is no deck. The samples folder under the working directory
// then holds nothing, and the lookup goes on to ../samples.
TEST_F(SampleDeck, PassesOverFoldersWithoutDecksToTheNextCandidate) {
  fs::create_directories(samples() / "x.html");
  write_file(parent_samples() / "deck.html", "x");
  EXPECT_EQ(sample_path_or_error(), fs::canonical(parent_samples() / "deck.html").string());
}

// The introduction entry is a symlink into scratch, and the reply names the link's target rather
// than the link.
TEST_F(SampleDeck, ResolvesLinksToTheCanonicalPath) {
  write_file(scratch() / "real" / "talk.html", "x");
  fs::create_directories(samples());
  fs::create_symlink(scratch() / "real" / "talk.html", samples() / INTRO_SAMPLE_FILE);
  EXPECT_EQ(sample_path_or_error(), fs::canonical(scratch() / "real" / "talk.html").string());
}

TEST_F(SampleDeck, PassesOverAnEntryThatCannotBeResolvedAndLooksAtTheRest) {
  for (const char* name : {"b.html", "c.html"}) {
    write_file(samples() / name, "x");
  }
  // a.html sorts first, but canonicalising a self-referring link fails. The lookup skips it
  // instead of giving up, and b.html wins over c.html.
  fs::create_symlink("a.html", samples() / "a.html");  // a link to itself
  EXPECT_EQ(sample_path_or_error(), fs::canonical(samples() / "b.html").string());
}

// samples is a regular file and ../samples does not exist, so no candidate yields a deck and the
// command fails with this message.
TEST_F(SampleDeck, SaysSoWhenThereIsNone) {
  write_file(samples(), "a file named samples");
  EXPECT_EQ(sample_path_or_error(),
            "error: No sample presentations found. Add .html files to the samples/ directory.");
}

TEST_F(SampleDeck, TheRepositoryShipsTheIntroductionDeck) {
  // The lookup works from the current directory, so moving into the source tree makes it find the
  // repository's own samples folder.
  fs::current_path(TESSAVARON_SOURCE_DIR);
  EXPECT_EQ(
      sample_path_or_error(),
      fs::canonical(fs::path(TESSAVARON_SOURCE_DIR) / "samples" / INTRO_SAMPLE_FILE).string());
  fs::current_path(work_dir());
}

// Names compare byte by byte, and a name that is a prefix of another comes first. That gives
// "a.htm" before "a.html", and "a.html" before "ab.html" because '.' (0x2E) is below 'b'. "B.html"
// precedes every lowercase name, and the name whose first byte is 0xC3 comes last because that
// byte is above every ASCII byte.
TEST(SortByFileName, ComparesBytesShorterFirst) {
  testing::TempDir dir;
  std::vector<fs::directory_entry> entries;
  for (const char* name : {"b.html", "ab.html", "a.html", "B.html", "\xC3\xA9.html", "a.htm"}) {
    entries.emplace_back(dir.path() / name);
  }
  sort_by_file_name(entries);
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const auto& entry : entries) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_THAT(names,
              ElementsAre("B.html", "a.htm", "a.html", "ab.html", "b.html", "\xC3\xA9.html"));
}

// Completion is recorded as a file named onboarding.done in the data folder.
class Onboarding : public testing::LibraryTest {};

// Reading the flag before any write neither creates the data folder nor fails. Setting it creates
// the folder and an empty marker.
TEST_F(Onboarding, IsCompleteOnceTheMarkerExists) {
  EXPECT_EQ(ok_json("get_onboarding_complete"), "false");
  EXPECT_FALSE(fs::exists(data_dir()));
  EXPECT_EQ(ok_json("set_onboarding_complete"), "null");
  EXPECT_EQ(read_file(data_dir() / "onboarding.done"), "");
  EXPECT_EQ(ok_json("get_onboarding_complete"), "true");
  // Setting it again empties whatever the marker held.
  write_file(data_dir() / "onboarding.done", "something");
  EXPECT_EQ(ok_json("set_onboarding_complete"), "null");
  EXPECT_EQ(read_file(data_dir() / "onboarding.done"), "");
}

// Only the marker's existence is checked, so a folder in its place reads as complete. Writing into
// it, however, fails with the "Failed to write: " prefix.
TEST_F(Onboarding, AFolderCountsAsTheMarkerButCannotBeWritten) {
  fs::create_directories(data_dir() / "onboarding.done");
  EXPECT_EQ(ok_json("get_onboarding_complete"), "true");
  EXPECT_THAT(error_text("set_onboarding_complete"), StartsWith("Failed to write: "));
}

// A regular file where the data folder belongs makes creating the folder fail. The marker path
// beneath it cannot exist, so the flag still reads false.
TEST_F(Onboarding, ReportsADataFolderThatCannotBeCreated) {
  write_file(data_dir(), "in the way");
  EXPECT_THAT(error_text("set_onboarding_complete"), StartsWith("Failed to create directory: "));
  EXPECT_EQ(ok_json("get_onboarding_complete"), "false");
}

// Fake `gdbus` and `xdg-open` on a PATH of their own, each writing its arguments one per line
// (the log appears whole, by a rename) and its process id, then running `then`.
class RevealInFolder : public testing::LibraryTest {
 protected:
  // PATH holds only scratch/bin, so the command finds just the fakes a test installs. This is why
  // the scripts call /bin/mv and /bin/sleep by absolute path. path_ puts the old PATH back when
  // the fixture ends.
  RevealInFolder() : path_("PATH", (scratch() / "bin").string()) {
    fs::create_directories(scratch() / "bin");
  }

  // The script writes its pid first, then its arguments to a .tmp file that it renames to the log.
  // Once the log exists, both files are complete. owner_all makes the script executable.
  void install_program(const std::string& name, int exit_status, const std::string& then = "") {
    fs::path program = scratch() / "bin" / name;
    const std::string log_file = log(name).string();
    write_file(program, "#!/bin/sh\necho $$ > '" + log_file +
                            ".pid'\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                            log_file + ".tmp'\n/bin/mv '" + log_file + ".tmp' '" + log_file +
                            "'\n" + then + "\nexit " + std::to_string(exit_status) + "\n");
    fs::permissions(program, fs::perms::owner_all);
  }
  fs::path log(const std::string& name) const { return scratch() / (name + ".log"); }
  // The program's arguments once its log is there; xdg-open is not waited for, so its log may
  // come a moment after the command answered.
  std::vector<std::string> arguments_of(const std::string& name) const {
    (void)testing::wait_for_file(log(name), std::chrono::seconds(10));
    std::vector<std::string> lines;
    std::istringstream in(read_file(log(name)));
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }
  // arguments_of is called only to wait for the log. The pid file is written before the rename, so
  // it is already there once the log appears.
  pid_t pid_of(const std::string& name) const {
    arguments_of(name);
    return static_cast<pid_t>(std::stol(read_file(fs::path(log(name).string() + ".pid"))));
  }
  // The reply of reveal_in_folder, failing the test when the window would have waited longer
  // than a moment past the D-Bus limit.
  CommandReply reveal_bounded(const std::string& path) {
    // The call runs on its own thread so that a caller held too long can be detected. path is
    // captured by copy.
    auto reply = std::async(std::launch::async, [path] {
      return call("reveal_in_folder", {{"path", path}});
    });
    // Past SHOW_ITEMS_TIMEOUT plus four seconds the failure is recorded, but get() still waits for
    // the reply.
    if (reply.wait_for(SHOW_ITEMS_TIMEOUT + std::chrono::seconds(4)) != std::future_status::ready) {
      ADD_FAILURE() << "reveal_in_folder held its caller";
    }
    return reply.get();
  }

 private:
  testing::ScopedEnv path_;
};

// When gdbus exits 0, xdg-open never runs. The file URI percent-encodes the path: "My Decks"
// becomes "My%20Decks" and "#1" becomes "%231". The timeout argument is SHOW_ITEMS_TIMEOUT's
// count.
TEST_F(RevealInFolder, AsksTheFileManagerOverDBus) {
  install_program("gdbus", 0);
  install_program("xdg-open", 0);
  EXPECT_EQ(ok_json("reveal_in_folder", {{"path", "/home/me/My Decks/talk #1.html"}}), "null");
  EXPECT_THAT(arguments_of("gdbus"),
              ElementsAre("call", "--session", "--dest", "org.freedesktop.FileManager1",
                          "--object-path", "/org/freedesktop/FileManager1", "--method",
                          "org.freedesktop.FileManager1.ShowItems", "--timeout",
                          std::to_string(SHOW_ITEMS_TIMEOUT.count()),
                          "['file:///home/me/My%20Decks/talk%20%231.html']", "''"));
  EXPECT_FALSE(fs::exists(log("xdg-open")));
}

// When gdbus exits 1, the command falls back to opening the file's parent folder. xdg-open's
// status 4 still yields an ok reply of null.
TEST_F(RevealInFolder, OpensTheFolderWhenDBusFails) {
  install_program("gdbus", 1);
  install_program("xdg-open", 4);  // its exit status is ignored
  EXPECT_EQ(ok_json("reveal_in_folder", {{"path", "/home/me/My Decks/talk.html"}}), "null");
  EXPECT_THAT(arguments_of("xdg-open"), ElementsAre("/home/me/My Decks"));
}

TEST_F(RevealInFolder, AFileManagerThatDoesNotAnswerHoldsTheWindowOnlyForTheDBusLimit) {
  // exec keeps the script's pid, so the pid in the pid file is the sleeping process. The test
  // expects that process to be reaped once the D-Bus limit passes, with the command then falling
  // back to xdg-open.
  install_program("gdbus", 0, "exec /bin/sleep 60");
  install_program("xdg-open", 0);
  const CommandReply reply = reveal_bounded("/home/me/talk.html");
  EXPECT_TRUE(reply.ok) << reply.json;
  EXPECT_THAT(arguments_of("xdg-open"), ElementsAre("/home/me"));
  EXPECT_TRUE(is_reaped(pid_of("gdbus")));
}

TEST_F(RevealInFolder, AnOpenerThatStaysInTheForegroundIsLeftRunningAndReapedWhenItEnds) {
  install_program("gdbus", 1);
  // The opener keeps running after the reply. It must still exist under /proc, and after SIGTERM
  // the library must reap it.
  install_program("xdg-open", 0, "exec /bin/sleep 60");
  const CommandReply reply = reveal_bounded("/home/me/talk.html");
  EXPECT_TRUE(reply.ok) << reply.json;
  const pid_t opener = pid_of("xdg-open");
  ASSERT_TRUE(fs::exists("/proc/" + std::to_string(opener)));
  ::kill(opener, SIGTERM);
  EXPECT_TRUE(is_reaped(opener));
}

// Without gdbus on PATH, the command goes straight to xdg-open. The parent of "relative.html" is
// empty, which resolves to the working directory. With xdg-open removed as well, the command fails
// with the "Failed to reveal in xdg-open: " prefix.
TEST_F(RevealInFolder, WithoutDBusProgramFallsBackAndReportsAMissingOpener) {
  install_program("xdg-open", 0);
  EXPECT_EQ(ok_json("reveal_in_folder", {{"path", "relative.html"}}), "null");
  EXPECT_THAT(arguments_of("xdg-open"), ElementsAre(work_dir().string()));
  fs::remove(scratch() / "bin" / "xdg-open");
  EXPECT_THAT(error_text("reveal_in_folder", {{"path", "/a.html"}}),
              StartsWith("Failed to reveal in xdg-open: "));
}

// The dialogs run on the runtime's pool, as the bridge runs every asynchronous command.
class FileDialogs : public testing::LibraryTest {
 protected:
  // Whether the call resolved, and its reply's JSON text.
  using Answer = std::pair<bool, std::string>;

  // The context gives the command the fake app and this fixture's runtime. Both fields are left
  // empty in the other tests' calls.
  Answer ask(std::string_view name) {
    CommandContext context;
    context.app = app_;
    context.runtime = runtime_;
    CommandReply reply = call(name, json::Json::object(), context);
    return {reply.ok, reply.json};
  }

  // The fake records every dialog it is asked to show and answers from a queue. A call made with
  // nothing queued stands for a cancelled dialog, which still resolves, with null.
  std::shared_ptr<testing::FakeAppHandle> app_ = std::make_shared<testing::FakeAppHandle>();
  std::shared_ptr<Runtime> runtime_ = Runtime::create(2, 2);
};

// One answer is queued, so the first call returns the path and the second resolves to null. Both
// dialogs are recorded in order, and only the first one's title and filter are checked.
TEST_F(FileDialogs, OpenFileAsksForAnHtmlFile) {
  app_->queue_file_answer(fs::path("/decks/talk.html"));
  EXPECT_EQ(ask("open_file"), Answer(true, "\"/decks/talk.html\""));
  EXPECT_EQ(ask("open_file"), Answer(true, "null")) << "a cancelled dialog";

  auto calls = app_->dialog_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, testing::FakeAppHandle::DialogKind::File);
  EXPECT_EQ(calls[0].title, "Open HTML Presentation");
  ASSERT_EQ(calls[0].filters.size(), 1u);
  EXPECT_EQ(calls[0].filters[0].name, "HTML Files");
  EXPECT_THAT(calls[0].filters[0].extensions, ElementsAre("html", "htm"));
}

TEST_F(FileDialogs, PickFolderAsksForAFolder) {
  app_->queue_folder_answer(fs::path("/decks"));
  EXPECT_EQ(ask("pick_folder"), Answer(true, "\"/decks\""));
  EXPECT_EQ(ask("pick_folder"), Answer(true, "null")) << "a cancelled dialog";
  auto calls = app_->dialog_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, testing::FakeAppHandle::DialogKind::Folder);
  EXPECT_EQ(calls[0].title, "Select Presentation Folder");
  EXPECT_TRUE(calls[0].filters.empty());
}

// The byte 0xE9 alone is not valid UTF-8. Each dialog then fails, and its message names which kind
// of path was refused.
TEST_F(FileDialogs, RefusesPathsThatAreNotUtf8) {
  app_->queue_file_answer(fs::path("/decks/caf\xE9.html"));
  app_->queue_folder_answer(fs::path("/d\xE9"));
  EXPECT_EQ(ask("open_file"), Answer(false, "\"File path contains invalid UTF-8\""));
  EXPECT_EQ(ask("pick_folder"), Answer(false, "\"Folder path contains invalid UTF-8\""));
}

}  // namespace
}  // namespace tessavaron::slides
