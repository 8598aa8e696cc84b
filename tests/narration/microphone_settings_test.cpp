/*
 * Tests how the microphone settings are opened on Linux. It covers which sound-settings programs
 * are tried and in what order for each desktop, and that the chosen one is started without waiting
 * for its window. It also checks that a program failing at once is passed over for the next, and
 * how the final error lists every attempt. Each process test writes small shell scripts into a
 * temporary folder and puts that folder first on PATH, so the programs found are the test's own.
 * The scripts record their arguments in a marker file that the test then polls for.
 */
#include "narration/microphone_settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/temp_home.hpp"

namespace tessavaron::narration {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Sets PATH for the life of the object.
class SearchPath {
 public:
  // Keeps the old value so the destructor can put it back; copying is deleted so that only one
  // object restores it.
  explicit SearchPath(const std::string& value) {
    const char* old = std::getenv("PATH");
    if (old != nullptr) {
      previous_ = old;
    }
    ::setenv("PATH", value.c_str(), 1);
  }
  ~SearchPath() { ::setenv("PATH", previous_.c_str(), 1); }
  SearchPath(const SearchPath&) = delete;
  SearchPath& operator=(const SearchPath&) = delete;

 private:
  std::string previous_;
};

// Mode 0755 makes the script executable, so a PATH lookup finds it and runs it through its shebang
// line.
void write_program(const fs::path& path, const std::string& script) {
  testing::write_file(path, "#!/bin/sh\n" + script);
  ::chmod(path.c_str(), 0755);
}

// A program that writes its arguments to `marker` (atomically) and then runs `rest`.
std::string records_arguments(const fs::path& marker, const std::string& rest) {
  // $* joins the arguments with spaces. Writing to a .tmp name and then renaming means a reader
  // polling for the marker never sees it half written.
  return "printf '%s' \"$*\" > '" + marker.string() + ".tmp' && mv '" + marker.string() +
         ".tmp' '" + marker.string() + "'\n" + rest;
}

// A settings window that stays open until `window_open` disappears (two minutes at most, past
// any test's limit), then writes `closed`.
std::string stays_open(const fs::path& window_open, const fs::path& closed) {
  // The loop gives up after 2400 rounds of 0.05 s, 120 s in all; the closed file is written on
  // either way out of the loop.
  return "i=0; while [ -e '" + window_open.string() +
         "' ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i+1)); done\n: > '" + closed.string() + "'\n";
}

bool wait_for_file(const fs::path& path) {
  // Polls every 10 ms for at most 500 rounds, about 5 s, then reports whether the file showed up.
  for (int i = 0; i < 500 && !fs::exists(path); ++i) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  return fs::exists(path);
}

TEST(MicrophoneSettings, TheDesktopsOwnSettingsComeFirstAndEveryKnownOneFollowsOnce) {
  struct Case {
    std::string desktop;
    std::vector<std::string> first;
  };
  // Every desktop gets the same six programs, only reordered: its own come first, then the rest
  // once each. An empty desktop keeps a default order, and a colon-separated desktop list is
  // matched by its members.
  const std::vector<Case> cases = {
      {"", {"gnome-control-center", "systemsettings", "systemsettings5"}},
      {"GNOME", {"gnome-control-center"}},
      {"ubuntu:GNOME", {"gnome-control-center"}},
      {"KDE", {"systemsettings", "systemsettings5", "gnome-control-center"}},
      {"X-Cinnamon", {"cinnamon-settings", "gnome-control-center"}},
      {"XFCE", {"pavucontrol", "gnome-control-center"}},
      {"MATE", {"mate-volume-control", "gnome-control-center"}},
      {"Sway", {"gnome-control-center"}},
  };
  for (const auto& c : cases) {
    const auto programs = sound_settings_programs(c.desktop);
    ASSERT_EQ(programs.size(), 6U) << c.desktop;
    for (std::size_t i = 0; i < c.first.size(); ++i) {
      EXPECT_EQ(programs[i].program, c.first[i]) << c.desktop << " at " << i;
    }
  }
  // The first program carries the arguments that open its sound page directly.
  EXPECT_EQ(sound_settings_programs("GNOME").front().arguments, std::vector<std::string>{"sound"});
  EXPECT_EQ(sound_settings_programs("XFCE").front().arguments, std::vector<std::string>{"--tab=4"});
}

TEST(MicrophoneSettings, StartsTheSoundPanelAndDoesNotWaitForItsWindow) {
  testing::TempDir bin;
  const fs::path marker = bin.path() / "started";
  const fs::path window_open = bin.path() / "window-open";
  const fs::path closed = bin.path() / "closed";
  testing::write_file(window_open, "");
  write_program(bin.path() / "gnome-control-center",
                records_arguments(marker, stays_open(window_open, closed)));
  SearchPath path(bin.path().string() + ":/usr/bin:/bin");
  ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  // Runs on its own thread so the test can time the call; the script's window stays open until
  // window_open is removed below.
  auto opening = std::async(std::launch::async, [] { return open_microphone_settings(); });
  // The call must come back while the window is still open: a call that waited for the window
  // would only come back once it closed.
  const bool returned = opening.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  const bool window_still_open = !fs::exists(closed);
  // Removing the file lets the script leave its loop, write closed and end, so the future can be
  // collected.
  fs::remove(window_open);
  const Status opened = opening.get();
  ::unsetenv("XDG_CURRENT_DESKTOP");
  EXPECT_TRUE(returned) << "the call waited for the settings window";
  EXPECT_TRUE(window_still_open) << "the call came back only once the window had closed";
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(wait_for_file(marker));
  EXPECT_EQ(testing::read_file(marker), "sound");
  // The window goes before its folder does.
  EXPECT_TRUE(wait_for_file(closed));
}

TEST(MicrophoneSettings, AProgramThatEndsAtOnceWithAnErrorIsPassedOverForTheNext) {
  testing::TempDir bin;
  const fs::path marker = bin.path() / "second";
  write_program(bin.path() / "broken-settings", "exit 3\n");
  write_program(bin.path() / "working-settings", records_arguments(marker, "exit 0\n"));
  SearchPath path(bin.path().string() + ":/usr/bin:/bin");
  // With a 2000 ms wait, a program that exits with an error within that time counts as not started
  // and the next one is tried; the second exits 0 and is accepted.
  const Status opened = open_first_settings_program(
      {{"broken-settings", {}}, {"working-settings", {"--input"}}}, milliseconds(2000));
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(wait_for_file(marker));
  EXPECT_EQ(testing::read_file(marker), "--input");
}

TEST(MicrophoneSettings, FailsNamingEveryAttemptWhenNoneStarts) {
  testing::TempDir bin;
  // kill -9 $$ kills the script's own shell, so this attempt ends by a signal rather than with a
  // status.
  write_program(bin.path() / "crashing-settings", "kill -9 $$\n");
  write_program(bin.path() / "refusing-settings", "exit 1\n");
  SearchPath path(bin.path().string() + ":/usr/bin:/bin");
  const Status opened = open_first_settings_program(
      {{"missing-settings", {}}, {"refusing-settings", {}}, {"crashing-settings", {}}},
      milliseconds(2000));
  ASSERT_FALSE(opened);
  // The attempts appear in the order given, each with its own cause: an OS error for a missing
  // program, an exit status, or a signal.
  EXPECT_EQ(opened.error(),
            "Failed to open Linux microphone settings: missing-settings: No such file or "
            "directory (os error 2); refusing-settings: exited with status 1; crashing-settings: "
            "ended by signal 9");
}

TEST(MicrophoneSettings, NoKnownProgramOnTheSearchPathIsAnError) {
  testing::TempDir empty;
  // With only an empty folder on PATH no program can be found. Only the start of the error is
  // checked, because the remaining attempts follow it.
  SearchPath path(empty.path().string());
  const Status opened = open_microphone_settings();
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().starts_with(
      "Failed to open Linux microphone settings: gnome-control-center: No such file or directory "
      "(os error 2); "))
      << opened.error();
}

}  // namespace
}  // namespace tessavaron::narration
