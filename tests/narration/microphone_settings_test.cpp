#include "narration/microphone_settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "support/temp_home.hpp"

namespace tessavaron::narration {
namespace {

namespace fs = std::filesystem;

// Sets PATH for the life of the object.
class SearchPath {
 public:
  explicit SearchPath(const std::string& value) {
    const char* old = std::getenv("PATH");
    if (old != nullptr) previous_ = old;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~SearchPath() { ::setenv("PATH", previous_.c_str(), 1); }

 private:
  std::string previous_;
};

void write_program(const fs::path& path, const std::string& script) {
  testing::write_file(path, "#!/bin/sh\n" + script);
  ::chmod(path.c_str(), 0755);
}

bool wait_for_file(const fs::path& path) {
  for (int i = 0; i < 500 && !fs::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(path);
}

TEST(MicrophoneSettings, StartsTheSoundPanelAndDoesNotWaitForItsWindow) {
  testing::TempDir bin;
  const fs::path marker = bin.path() / "started";
  const fs::path window_open = bin.path() / "window-open";
  testing::write_file(window_open, "");
  // A settings window that stays open until the test closes it (ten seconds at most): the
  // command must come back while it is still open.
  write_program(bin.path() / kSoundSettingsProgram,
                "printf '%s' \"$*\" > '" + marker.string() + ".tmp' && mv '" + marker.string() +
                    ".tmp' '" + marker.string() + "'\n" + "i=0; while [ -e '" +
                    window_open.string() +
                    "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n");
  SearchPath path(bin.path().string() + ":/usr/bin:/bin");
  const auto start = std::chrono::steady_clock::now();
  const Status opened = open_microphone_settings();
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_LT(took, std::chrono::seconds(5));
  ASSERT_TRUE(wait_for_file(marker));
  EXPECT_EQ(testing::read_file(marker), "sound");
  fs::remove(window_open);
}

TEST(MicrophoneSettings, AMissingProgramIsAClearError) {
  testing::TempDir empty;
  SearchPath path(empty.path().string());
  auto opened = open_microphone_settings();
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(),
            "Failed to open gnome-control-center microphone settings: No such file or directory "
            "(os error 2)");
}

}  // namespace
}  // namespace tessavaron::narration
