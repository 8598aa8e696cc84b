/*
 * Turns a verified update into an installed program. On Windows it only builds the argument list
 * that runs a downloaded .exe or .msi. On Linux it either replaces the program's file through
 * write_file_atomic_with, or runs apt-get through pkexec on a Debian package. In the first case
 * the old file stays under a hidden hard link that PreviousProgram later restores or discards.
 * Both Linux paths first check the download's format from its header bytes, read with pread, and
 * install_verified picks the path from the InstallKind that install_kind_for derives from write
 * access.
 */
#include "lib/update/installer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "lib/file_io.hpp"
#include "lib/process_launch.hpp"
#include "lib/text.hpp"

namespace tessavaron::update {
namespace {

namespace fs = std::filesystem;

bool ends_with_case_insensitive(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         ascii_equals_ignoring_case(text.substr(text.size() - suffix.size()), suffix);
}

constexpr std::string_view INSTALL_FAILED = "Failed to install the update: ";

// Reads up to `length` bytes at `offset`; fewer at the end of the file.
std::string read_at(int fd, std::uint64_t offset, std::size_t length) {
  std::string bytes(length, '\0');
  std::size_t got = 0;
  // pread is retried after an interrupt; end of file or any other error ends the loop, and the
  // string is shrunk to what arrived.
  while (got < length) {
    const ssize_t n =
        ::pread(fd, bytes.data() + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

template <class T>
T little_endian(std::string_view bytes, std::size_t at) {
  T value = 0;
  // Builds the value from the highest-addressed byte down, so bytes 3E 00 at `at` give 0x003E,
  // that is 62.
  for (std::size_t i = sizeof(T); i-- > 0;) {
    value = static_cast<T>((value << 8) | static_cast<unsigned char>(bytes[at + i]));
  }
  return value;
}

// The exit statuses of pkexec itself; anything else is the status of apt-get.
std::string describe_package_install_failure(int status) {
  std::string cause = "pkexec apt-get install ended with status " + std::to_string(status);
  if (status == 126) {
    cause += " (the authentication was dismissed or refused)";
  } else if (status == 127) {
    cause += " (not authorised, or no authentication agent is running)";
  } else {
    cause += " (apt-get could not install the package)";
  }
  return cause;
}

}  // namespace

Result<InstallerLaunch> windows_installer_launch(std::string_view installer_path, InstallMode mode,
                                                 std::span<const std::string> app_arguments,
                                                 std::string_view system_root) {
  InstallerLaunch launch;
  if (ends_with_case_insensitive(installer_path, ".exe")) {
    launch.program = std::string(installer_path);
    launch.shell_verb = "open";
    // BasicUi adds no mode flags, leaving only /UPDATE, /ARGS and the application arguments after
    // them.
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
    // Every application argument is wrapped in double quotes and joined by spaces into one
    // property: {"a", "b c"} becomes LAUNCHAPPARGS="a" "b c".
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

InstallKind install_kind_for(const fs::path& program) {
  // Any failure of access, a missing file included, chooses the package manager.
  return ::access(program.c_str(), W_OK) == 0 ? InstallKind::ReplaceProgramFile
                                              : InstallKind::DebPackage;
}

std::string bundle_type_of(InstallKind kind) {
  return kind == InstallKind::DebPackage ? "deb" : "";
}

Status check_x86_64_executable(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return fail(system_error_text(errno));
  }
  // ELF64 header: magic, class 2 (64-bit), data 1 (little-endian); e_type at 16, e_machine at
  // 18, e_phoff at 32, e_phentsize at 54, e_phnum at 56.
  const std::string header = read_at(fd, 0, 64);
  const auto close_with = [fd](Status status) {
    ::close(fd);
    return status;
  };
  // Fewer than 64 bytes means the file cannot hold a full ELF64 header.
  if (header.size() < 64 || !header.starts_with("\x7f"
                                                "ELF")) {
    return close_with(fail("the update is not an ELF executable"));
  }
  // Byte 4 is the class, byte 5 the data encoding, and 62 is the ELF machine number for x86-64.
  if (header[4] != 2 || header[5] != 1 || little_endian<std::uint16_t>(header, 18) != 62) {
    return close_with(fail("the update is not a program for x86-64"));
  }
  const auto type = little_endian<std::uint16_t>(header, 16);
  constexpr std::uint16_t EXECUTABLE = 2;
  constexpr std::uint16_t SHARED_OBJECT = 3;
  if (type == EXECUTABLE) {
    return close_with({});
  }
  // Only executables (2) and shared objects (3) go on; relocatable, core and other types are
  // refused.
  if (type != SHARED_OBJECT) {
    return close_with(fail("the update is not an ELF executable"));
  }
  // A position-independent program is a shared object that names its program interpreter
  // (PT_INTERP); a library names none.
  const auto table = little_endian<std::uint64_t>(header, 32);
  const auto entry_size = little_endian<std::uint16_t>(header, 54);
  const auto entries = little_endian<std::uint16_t>(header, 56);
  constexpr std::uint32_t PROGRAM_INTERPRETER = 3;
  // An entry size below four cannot hold the four-byte type read from each entry, so the table is
  // then not searched and the file counts as a library.
  if (entry_size >= 4) {
    for (std::uint16_t i = 0; i < entries; ++i) {
      // The index is widened so the offset is computed in 64 bits; a short read past the end of
      // the file just fails the check for that entry.
      const std::string entry = read_at(fd, table + static_cast<std::uint64_t>(i) * entry_size, 4);
      if (entry.size() == 4 && little_endian<std::uint32_t>(entry, 0) == PROGRAM_INTERPRETER) {
        return close_with({});
      }
    }
  }
  return close_with(fail("the update is a library, not an ELF executable"));
}

bool is_deb_package(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return false;
  }
  // "!<arch>\n", then the first member's header, whose name field starts "debian-binary".
  const std::string head = read_at(fd, 0, 8 + 13);
  ::close(fd);
  // Any other content, a short file or a file that cannot be opened all answer false.
  return head == std::string_view("!<arch>\ndebian-binary");
}

Status PreviousProgram::restore() {
  // rename puts the kept link over the new file in one step, so the kept name is gone afterwards.
  if (::rename(kept_.c_str(), program_.c_str()) != 0) {
    return fail("Failed to restore the previous program: " + system_error_text(errno));
  }
  return {};
}

void PreviousProgram::discard() { (void)::unlink(kept_.c_str()); }

Result<PreviousProgram> replace_program_file(const fs::path& program, const fs::path& new_program) {
  const auto failed = [](const std::string& cause) -> Error {
    return fail(std::string(INSTALL_FAILED) + cause);
  };
  // The old file's mode is taken first so the new file can carry it.
  struct stat old_status {};
  if (::stat(program.c_str(), &old_status) != 0) {
    return failed(system_error_text(errno));
  }
  // Checked before anything is created, so a rejected download leaves the folder untouched.
  if (auto program_kind = check_x86_64_executable(new_program); !program_kind) {
    return failed(program_kind.error());
  }
  const int source = ::open(new_program.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) {
    return failed(system_error_text(errno));
  }
  // The previous file stays reachable under a second name until the new one has started; a
  // left-over one of an earlier update is replaced.
  const fs::path folder = program.parent_path();
  // For /opt/x/app the kept name is /opt/x/.app.previous.
  const fs::path kept = folder / ("." + program.filename().string() + ".previous");
  (void)::unlink(kept.c_str());
  if (::link(program.c_str(), kept.c_str()) != 0) {
    const int error = errno;
    ::close(source);
    return failed("cannot write the program's folder " + folder.string() + ": " +
                  system_error_text(error));
  }
  // Streams the download in 64 KiB chunks, retrying reads interrupted by a signal, until read
  // reports end of file.
  const auto copy = [source](int destination) -> Status {
    std::vector<char> chunk(1U << 16);
    for (;;) {
      const ssize_t got = ::read(source, chunk.data(), chunk.size());
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got < 0) {
        return fail(system_error_text(errno));
      }
      if (got == 0) {
        return {};
      }
      TRY(write_all_to(destination, std::string_view(chunk.data(), static_cast<std::size_t>(got))));
    }
  };
  // The mask keeps the permission bits and the set-user-ID, set-group-ID and sticky bits, and
  // drops the file-type bits of st_mode.
  auto written = write_file_atomic_with(program, copy, {.mode = old_status.st_mode & 07777});
  ::close(source);
  // On failure the kept link is removed, so only the untouched program remains.
  if (!written) {
    (void)::unlink(kept.c_str());
    return failed(written.error());
  }
  return PreviousProgram(program, kept);
}

std::vector<std::string> deb_install_command(const fs::path& package) {
  // apt-get takes a local package only by a path it can tell from a package name: absolute.
  return {"pkexec", "apt-get", "install", "-y", fs::absolute(package).string()};
}

Status install_deb_package(const fs::path& package) {
  if (!is_deb_package(package)) {
    return fail(std::string(INSTALL_FAILED) + "the update is not a Debian package");
  }
  // apt-get tells a package file from a package name by its ending.
  fs::path named = package;
  // A name without a .deb ending gets a hard link with one added: update.bin is also reached as
  // update.bin.deb.
  const bool linked = !ends_with_case_insensitive(package.filename().string(), ".deb");
  if (linked) {
    named += ".deb";
    (void)::unlink(named.c_str());
    // Any stale file of that name was removed just before, since link fails on an existing name.
    if (::link(package.c_str(), named.c_str()) != 0) {
      return fail(std::string(INSTALL_FAILED) + system_error_text(errno));
    }
  }
  const auto command = deb_install_command(named);
  // Long enough for the user at the authentication prompt and for the package manager's work; a
  // prompt left open for longer is given up.
  constexpr auto PACKAGE_INSTALL_LIMIT = std::chrono::minutes(30);
  auto ended = run_program_within(command.front(), {command.begin() + 1, command.end()},
                                  PACKAGE_INSTALL_LIMIT);
  // The extra name is removed whatever the outcome, before the result is examined.
  if (linked) {
    (void)::unlink(named.c_str());
  }
  if (!ended) {
    return fail(std::string(INSTALL_FAILED) +
                "could not run pkexec apt-get install: " + ended.error());
  }
  if (*ended != 0) {
    return fail(std::string(INSTALL_FAILED) + describe_package_install_failure(*ended));
  }
  return {};
}

Result<std::optional<PreviousProgram>> install_verified(const VerifiedDownload& download,
                                                        const fs::path& program, InstallKind kind) {
  // The format is checked here as well, so the failure can name the unwritable program that led to
  // this path.
  if (kind == InstallKind::DebPackage) {
    if (!is_deb_package(download.file())) {
      return fail(std::string(INSTALL_FAILED) + "the program " + program.string() +
                  " is not writable, and the update is not a Debian package its package manager "
                  "could install");
    }
    TRY(install_deb_package(download.file()));
    // An empty optional, because a package install leaves no previous file to settle.
    return std::optional<PreviousProgram>();
  }
  return std::optional<PreviousProgram>(TRY(replace_program_file(program, download.file())));
}

}  // namespace tessavaron::update
