#pragma once

// Handing a verified update to the system. Windows runs the downloaded installer (its argument
// lists are built here, as pure functions); on Linux a program run from the user's own folder has
// its file replaced in place, and one installed by its package is updated by the package manager.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"
#include "lib/update/update_client.hpp"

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

// How an update reaches the program: by replacing its file, when the user can write it (a
// program run from a folder of the user's own); through the system's package manager when the
// file is not the user's to write (the program the .deb package installed).
enum class InstallKind { ReplaceProgramFile, DebPackage };

InstallKind install_kind_for(const std::filesystem::path& program);
// The installer type a release manifest's platform key may name for that kind: "deb", or none.
std::string bundle_type_of(InstallKind kind);

// Whether the file is an ELF executable for x86-64 (a program the kernel and the dynamic loader
// of this machine start): the error text says what it is not.
Status check_x86_64_executable(const std::filesystem::path& file);

// Whether the file is a Debian binary package (an "ar" archive whose first member is
// "debian-binary").
bool is_deb_package(const std::filesystem::path& file);

// The program's previous file, kept beside the new one (a hidden hard link in its folder) until
// the new one has started.
class PreviousProgram {
 public:
  PreviousProgram(std::filesystem::path program, std::filesystem::path kept)
      : program_(std::move(program)), kept_(std::move(kept)) {}
  // Puts the previous file back in the program's place.
  Status restore();
  // The new program runs: the previous file is no longer needed.
  void discard();
  const std::filesystem::path& kept() const { return kept_; }

 private:
  std::filesystem::path program_;
  std::filesystem::path kept_;
};

// Replaces `program` with a copy of `new_program` in one rename: a reader never sees half a
// program, and a failure leaves the old one in place and nothing else behind. The new file must be
// an x86-64 executable and keeps the old one's permissions. The old file is kept until the caller
// settles it.
Result<PreviousProgram> replace_program_file(const std::filesystem::path& program,
                                             const std::filesystem::path& new_program);

// The package manager's command that installs a local package file, run through the system's
// authentication prompt: pkexec apt-get install -y <absolute path>.
std::vector<std::string> deb_install_command(const std::filesystem::path& package);

// Installs the package with deb_install_command and waits for it (the user may take a while at
// the prompt). Fails, with the cause, when the prompt is refused or dismissed or apt-get fails;
// the installed program is then unchanged.
Status install_deb_package(const std::filesystem::path& package);

// Installs a verified download the way `kind` says: the program's file replaced (the previous
// one answered, kept until the caller settles it), or the package installed (nothing to settle).
Result<std::optional<PreviousProgram>> install_verified(const VerifiedDownload& download,
                                                        const std::filesystem::path& program,
                                                        InstallKind kind);

}  // namespace tessavaron::update
