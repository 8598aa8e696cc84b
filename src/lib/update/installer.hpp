#pragma once

// Handing a verified update to the system. Windows runs the downloaded installer (its argument
// lists are built here, as pure functions); Linux replaces the program's file in place.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace tessavaron::update {

enum class InstallMode { Passive, Quiet, BasicUi };

struct InstallerLaunch {
  std::string program;
  std::vector<std::string> arguments;
  std::string shell_verb;  // "open" for a program started through the shell; empty otherwise
};

// The launch of a downloaded ".exe" (started through the shell) or ".msi" (run by msiexec from
// `system_root`\System32). `app_arguments` are the application's own start arguments.
Result<InstallerLaunch> windows_installer_launch(std::string_view installer_path, InstallMode mode,
                                                 std::span<const std::string> app_arguments,
                                                 std::string_view system_root);

// Replaces `program` with `bytes` in one rename: a reader never sees half a program, and a
// failure leaves the old one in place. The new file keeps the old one's permissions.
Status replace_program_file(const std::filesystem::path& program, std::string_view bytes);

}  // namespace tessavaron::update
