/*
 * Picks and opens a desktop sound settings program for choosing the microphone.
 * sound_settings_programs lowers XDG_CURRENT_DESKTOP and splits it on colons. It puts the programs
 * of each named desktop first, in the order the names appear, then every other row of the fixed
 * table, dropping repeats. open_first_settings_program starts each program in turn through
 * start_program_watched, stops at the first that succeeds, and gathers every failure into one
 * error.
 */
#include "narration/microphone_settings.hpp"

#include <algorithm>
#include <cstdlib>

#include "lib/process_launch.hpp"
#include "lib/text.hpp"

namespace tessavaron::narration {
namespace {

// One table row. A desktop may appear in several rows, which is how "kde" gets both systemsettings
// and systemsettings5.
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

}  // namespace

std::vector<SettingsProgram> sound_settings_programs(std::string_view current_desktop) {
  std::vector<std::string> desktops;
  const std::string lower = ascii_lowered(current_desktop);
  std::size_t start = 0;
  // Using <= takes the last piece after the final colon. Empty pieces, as in "a::b" or a trailing
  // colon, are skipped, and an empty string gives no desktops. Example: "ubuntu:GNOME" gives
  // "ubuntu" and "gnome".
  while (start <= lower.size()) {
    const std::size_t end = std::min(lower.find(':', start), lower.size());
    if (end > start) {
      desktops.push_back(lower.substr(start, end - start));
    }
    start = end + 1;
  }

  std::vector<SettingsProgram> ordered;
  // Compares program and arguments together, so a row reached twice keeps only its first position.
  // In the example both names map to gnome-control-center, which is added once.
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
  // The fallback pass appends every row not yet added, in table order. Example: "KDE" gives
  // systemsettings, systemsettings5, gnome-control-center, cinnamon-settings, mate-volume-control,
  // pavucontrol.
  for (const auto& entry : known_settings()) {
    add(entry.settings);
  }
  return ordered;
}

Status open_first_settings_program(const std::vector<SettingsProgram>& programs,
                                   std::chrono::milliseconds watch) {
  std::string causes;
  for (const auto& settings : programs) {
    Status started = start_program_watched(settings.program, settings.arguments, watch);
    if (started) {
      return {};
    }
    if (!causes.empty()) {
      causes += "; ";
    }
    causes += settings.program + ": " + started.error();
  }
  // `causes` stays empty only for an empty list, which sound_settings_programs never returns
  // because the fallback pass adds all six rows.
  return fail("Failed to open Linux microphone settings: " +
              (causes.empty() ? std::string("no sound settings program is known") : causes));
}

Status open_microphone_settings() {
  // An unset variable counts as an empty desktop, which leaves the fallback order alone.
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  return open_first_settings_program(sound_settings_programs(desktop != nullptr ? desktop : ""),
                                     SETTINGS_START_WATCH);
}

}  // namespace tessavaron::narration
