#include "narration/microphone_settings.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "lib/file_io.hpp"

extern char** environ;  // NOLINT: handed on to the started program

namespace tessavaron::narration {
namespace {

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

struct DesktopSettings {
  std::vector<std::string_view> desktops;  // XDG_CURRENT_DESKTOP names, lower case
  SettingsProgram settings;
};

// In the order tried when the desktop is unknown: the big desktops' own panels first, the
// desktop-independent mixer last. pavucontrol's fourth tab is the input devices.
const std::vector<DesktopSettings>& known_settings() {
  static const std::vector<DesktopSettings> known = {
      {{"gnome", "unity", "budgie", "pantheon", "ubuntu"}, {"gnome-control-center", {"sound"}}},
      {{"kde"}, {"systemsettings", {"kcm_pulseaudio"}}},
      {{"kde"}, {"systemsettings5", {"kcm_pulseaudio"}}},
      {{"x-cinnamon", "cinnamon"}, {"cinnamon-settings", {"sound"}}},
      {{"mate"}, {"mate-volume-control", {}}},
      {{"xfce", "lxde", "lxqt"}, {"pavucontrol", {"--tab=4"}}},
  };
  return known;
}

std::string describe_exit(int status) {
  if (WIFSIGNALED(status)) {
    return "ended by signal " + std::to_string(WTERMSIG(status));
  }
  return "exited with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

std::vector<SettingsProgram> sound_settings_programs(std::string_view current_desktop) {
  std::vector<std::string> desktops;
  const std::string lower = lower_ascii(current_desktop);
  std::size_t start = 0;
  while (start <= lower.size()) {
    const std::size_t end = std::min(lower.find(':', start), lower.size());
    if (end > start) {
      desktops.push_back(lower.substr(start, end - start));
    }
    start = end + 1;
  }

  std::vector<SettingsProgram> ordered;
  auto add = [&ordered](const SettingsProgram& settings) {
    if (std::find(ordered.begin(), ordered.end(), settings) == ordered.end()) {
      ordered.push_back(settings);
    }
  };
  for (const auto& desktop : desktops) {
    for (const auto& entry : known_settings()) {
      if (std::find(entry.desktops.begin(), entry.desktops.end(), desktop) !=
          entry.desktops.end()) {
        add(entry.settings);
      }
    }
  }
  for (const auto& entry : known_settings()) {
    add(entry.settings);
  }
  return ordered;
}

Status start_detached(const SettingsProgram& settings, std::chrono::milliseconds watch) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(settings.program.c_str()));
  for (const auto& argument : settings.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  // Its own session, so it neither shares our terminal's signals nor ends with us; its output
  // stays out of our error stream, which carries only the application's own lines.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned =
      posix_spawnp(&child, settings.program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    return fail(system_error_text(spawned));
  }

  // A settings program that cannot open (no display, a panel it lacks) ends at once with an
  // error; one that ends cleanly has handed the page to an instance already running.
  const auto deadline = std::chrono::steady_clock::now() + watch;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return {};
      }
      return fail(describe_exit(status));
    }
    if (ended < 0 && errno != EINTR) {
      return fail(system_error_text(errno));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Still up: someone must collect its exit status, or it stays behind as a zombie until we end.
  std::thread([child] {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

Status open_first_settings_program(const std::vector<SettingsProgram>& programs,
                                   std::chrono::milliseconds watch) {
  std::string causes;
  for (const auto& settings : programs) {
    Status started = start_detached(settings, watch);
    if (started) {
      return {};
    }
    if (!causes.empty()) {
      causes += "; ";
    }
    causes += settings.program + ": " + started.error();
  }
  return fail("Failed to open Linux microphone settings: " +
              (causes.empty() ? std::string("no sound settings program is known") : causes));
}

Status open_microphone_settings() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  return open_first_settings_program(sound_settings_programs(desktop != nullptr ? desktop : ""),
                                     kSettingsStartWatch);
}

}  // namespace tessavaron::narration
