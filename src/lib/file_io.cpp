#include "lib/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

namespace tessavaron {
namespace {

std::string temporary_name_for(const std::filesystem::path& path) {
  // Unique per process and per call, so two writers (or two processes) never share a temporary.
  static std::atomic<unsigned> counter{0};
  std::random_device entropy;
  return "." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
         std::to_string(counter.fetch_add(1)) + "-" + std::to_string(entropy());
}

}  // namespace

std::string system_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) +
         ")";
}

Result<std::size_t> OpenFile::read_at(std::uint64_t offset, std::span<char> buffer) const {
  for (;;) {
    const ssize_t got =
        ::pread(descriptor_.get(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      return fail(system_error_text(errno));
    }
  }
}

Result<OpenFile> open_regular_file(const std::filesystem::path& path) {
  // Opened without blocking and kept only when it is a regular file: opening a named pipe waits
  // for a writer, and a device may never end, either of which would hold the calling thread (the
  // window's, or one of the server's) for good.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    return fail(system_error_text(errno));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return fail(system_error_text(errno));
  }
  if (S_ISDIR(info.st_mode)) {
    return fail(system_error_text(EISDIR));
  }
  if (!S_ISREG(info.st_mode)) {
    return fail(std::string(NOT_A_REGULAR_FILE));
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return fail(system_error_text(errno));
  }
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  return OpenFile(std::move(fd), size);
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  const OpenFile file = TRY(open_regular_file(path));
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(file.size()));
  std::array<char, 1 << 16> buffer{};
  for (;;) {
    const std::size_t got = TRY(file.read_at(bytes.size(), buffer));
    if (got == 0) {
      break;
    }
    bytes.append(buffer.data(), got);
  }
  return bytes;
}

Result<std::string> read_text_file(const std::filesystem::path& path) {
  auto bytes = TRY(read_file_bytes(path));
  if (!is_valid_utf8(bytes)) {
    return fail("stream did not contain valid UTF-8");
  }
  return bytes;
}

Status write_all_to(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(descriptor, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) {
        continue;
      }
      return fail(system_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return {};
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                         const AtomicWriteOptions& options) {
  return write_file_atomic_with(
      path, [bytes](int descriptor) { return write_all_to(descriptor, bytes); }, options);
}

namespace {

// The steps of an atomic write of `target` (a name relative to `folder`, or a path when `folder`
// is AT_FDCWD), its temporary sibling being `temporary`, named the same way.
Status write_atomic_at(int folder, const std::string& target, const std::string& temporary,
                       const std::function<Status(int descriptor)>& fill,
                       const AtomicWriteOptions& options) {
  const auto failed = [&](AtomicWriteStep step, std::string cause) -> Status {
    if (options.failed_step != nullptr) {
      *options.failed_step = step;
    }
    return fail(std::move(cause));
  };
  // A fresh name opened exclusively: nothing lying in the folder (a named pipe, a link) is ever
  // opened or followed in its place.
  FileDescriptor fd(
      ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (fd.get() < 0) {
    return failed(AtomicWriteStep::Write, system_error_text(errno));
  }
  const auto abandon = [&](AtomicWriteStep step, std::string cause) {
    ::unlinkat(folder, temporary.c_str(), 0);
    return failed(step, std::move(cause));
  };
  if (auto filled = fill(fd.get()); !filled) {
    return abandon(AtomicWriteStep::Write, filled.error());
  }
  if (options.mode && ::fchmod(fd.get(), static_cast<mode_t>(*options.mode)) != 0) {
    return abandon(AtomicWriteStep::Write, system_error_text(errno));
  }
  if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
    return abandon(AtomicWriteStep::Write, system_error_text(errno));
  }
  if (::renameat(folder, temporary.c_str(), folder, target.c_str()) != 0) {
    return abandon(AtomicWriteStep::Rename, system_error_text(errno));
  }
  return {};
}

}  // namespace

Status write_file_atomic_with(const std::filesystem::path& path,
                              const std::function<Status(int descriptor)>& fill,
                              const AtomicWriteOptions& options) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  const std::filesystem::path temporary = folder / temporary_name_for(path);
  return write_atomic_at(AT_FDCWD, path.string(), temporary.string(), fill, options);
}

Status write_file_atomic_in(int folder, const std::string& name, std::string_view bytes,
                            const AtomicWriteOptions& options) {
  return write_atomic_at(
      folder, name, temporary_name_for(name),
      [bytes](int descriptor) { return write_all_to(descriptor, bytes); }, options);
}

}  // namespace tessavaron
