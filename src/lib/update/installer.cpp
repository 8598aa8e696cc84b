#include "lib/update/installer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "lib/file_io.hpp"

namespace tessavaron::update {
namespace {

bool ends_with_case_insensitive(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) {
    return false;
  }
  text = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != suffix[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<InstallerLaunch> windows_installer_launch(std::string_view installer_path, InstallMode mode,
                                                 std::span<const std::string> app_arguments,
                                                 std::string_view system_root) {
  InstallerLaunch launch;
  if (ends_with_case_insensitive(installer_path, ".exe")) {
    launch.program = std::string(installer_path);
    launch.shell_verb = "open";
    switch (mode) {
      case InstallMode::Passive:
        launch.arguments = {"/P", "/R"};
        break;
      case InstallMode::Quiet:
        launch.arguments = {"/S", "/R"};
        break;
      case InstallMode::BasicUi:
        break;
    }
    launch.arguments.emplace_back("/UPDATE");
    launch.arguments.emplace_back("/ARGS");
    launch.arguments.insert(launch.arguments.end(), app_arguments.begin(), app_arguments.end());
    return launch;
  }
  if (ends_with_case_insensitive(installer_path, ".msi")) {
    launch.program = std::string(system_root) + "\\System32\\msiexec.exe";
    const char* mode_argument = mode == InstallMode::Passive ? "/passive"
                                : mode == InstallMode::Quiet ? "/quiet"
                                                             : "/qb+";
    launch.arguments = {"/i", std::string(installer_path), mode_argument, "/promptrestart",
                        "AUTOLAUNCHAPP=True"};
    if (!app_arguments.empty()) {
      std::string quoted;
      for (const auto& argument : app_arguments) {
        if (!quoted.empty()) {
          quoted += ' ';
        }
        quoted += '"' + argument + '"';
      }
      launch.arguments.push_back("LAUNCHAPPARGS=" + quoted);
    }
    return launch;
  }
  return fail("unsupported installer `" + std::string(installer_path) + "`: expected .exe or .msi");
}

Status replace_program_file(const std::filesystem::path& program, std::string_view bytes) {
  struct stat old_status {};
  if (::stat(program.c_str(), &old_status) != 0) {
    return fail("Failed to install the update: " + system_error_text(errno));
  }
  std::string temp =
      (program.parent_path() / ("." + program.filename().string() + ".update-XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    return fail("Failed to install the update: " + system_error_text(errno));
  }
  auto abandon = [&](int error) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail("Failed to install the update: " + system_error_text(error));
  };
  for (std::size_t written = 0; written < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return abandon(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, old_status.st_mode & 07777) != 0) {
    return abandon(errno);
  }
  if (::fsync(fd) != 0) {
    return abandon(errno);
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return fail("Failed to install the update: " + system_error_text(error));
  }
  if (::rename(temp.c_str(), program.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return fail("Failed to install the update: " + system_error_text(error));
  }
  return {};
}

}  // namespace tessavaron::update
