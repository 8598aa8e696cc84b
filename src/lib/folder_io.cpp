/*
 * Opens folders by descriptor: open_folder follows links, while open_folder_in can create the
 * folder first and refuses a link in its place. Each failure comes back as the system's error
 * text.
 */
#include "lib/folder_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace tessavaron {

Result<FileDescriptor> open_folder(const std::filesystem::path& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    return fail(system_error_text(errno));
  }
  return fd;
}

Result<FileDescriptor> open_folder_in(int parent, const std::string& name, MissingFolder missing) {
  // EEXIST is not a failure here: the entry may already exist, and the openat below then decides
  // whether it is a usable folder.
  if (missing == MissingFolder::Create && ::mkdirat(parent, name.c_str(), 0777) != 0 &&
      errno != EEXIST) {
    return fail(system_error_text(errno));
  }
  FileDescriptor fd(
      ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    // Saved at once, because the fstatat below can overwrite errno.
    int failure = errno;
    // The system says "Not a directory" of a link opened so; the link is the cause.
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
      failure = ELOOP;
    }
    return fail(system_error_text(failure));
  }
  return fd;
}

}  // namespace tessavaron
