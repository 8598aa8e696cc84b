#pragma once

// Whole-file reads and writes. Files of the per-user data folder are replaced atomically: the
// new content goes to a temporary file in the same folder, is flushed, and is renamed over the
// old one, so a reader or a crash never meets half a file.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "lib/result.hpp"
#include "lib/text.hpp"

namespace tessavaron {

// An open descriptor, closed with its owner.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) {
        ::close(fd_);
      }
      fd_ = other.release();
    }
    return *this;
  }
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// The cause given for a named pipe, a device or a socket where a file was expected.
inline constexpr std::string_view NOT_A_REGULAR_FILE = "Not a regular file";

// A regular file open for reading, closed with its last owner's end; it can be moved, not copied.
class OpenFile {
 public:
  OpenFile() = default;
  OpenFile(FileDescriptor descriptor, std::uint64_t size)
      : descriptor_(std::move(descriptor)), size_(size) {}

  bool is_open() const { return descriptor_.get() >= 0; }
  // The size when the file was opened.
  std::uint64_t size() const { return size_; }
  // Reads up to `buffer.size()` bytes from `offset` on (interruptions retried): the count read,
  // 0 at the end of the file. The error text is the system's description.
  Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) const;

 private:
  FileDescriptor descriptor_{-1};
  std::uint64_t size_ = 0;
};

// The file opened for reading. The error text is the system's description (e.g. "No such file or
// directory", "Is a directory"), or NOT_A_REGULAR_FILE: only regular files are opened, and the
// open never waits (a named pipe without a writer is refused at once).
Result<OpenFile> open_regular_file(const std::filesystem::path& path);

// The file's bytes. The error text is the system's description (e.g. "No such file or
// directory", "Is a directory"), or NOT_A_REGULAR_FILE: only regular files are read, and the
// open never waits (a named pipe without a writer is refused at once).
Result<std::string> read_file_bytes(const std::filesystem::path& path);

// The file's bytes when they are well-formed UTF-8. The error text is read_file_bytes's, or
// "stream did not contain valid UTF-8".
Result<std::string> read_text_file(const std::filesystem::path& path);

// Where a write_file_atomic(_with) failed: while the temporary sibling was created, filled and
// flushed, or when it was renamed over the target. Either way the temporary file is gone.
enum class AtomicWriteStep { Write, Rename };

struct AtomicWriteOptions {
  // The new file's exact permission bits; without them, 0644 less the umask.
  std::optional<unsigned> mode;
  // Filled in with the failing step, when given.
  AtomicWriteStep* failed_step = nullptr;
};

// Writes the bytes to a temporary sibling and renames it over `path`. The error text is the
// system's description of the step that failed.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                         const AtomicWriteOptions& options = {});

// write_file_atomic for content that is produced rather than held: `fill` writes it to the open
// descriptor of the temporary sibling (write_all_to helps) and answers an error text to abandon
// the write. Then the file is flushed to disk and renamed over `path`.
Status write_file_atomic_with(const std::filesystem::path& path,
                              const std::function<Status(int descriptor)>& fill,
                              const AtomicWriteOptions& options = {});

// write_file_atomic for the file `name` (one component) in an open folder: every step names the
// file relative to the descriptor, so a link swapped in for the folder (or for a folder above it)
// is never followed.
Status write_file_atomic_in(int folder, const std::string& name, std::string_view bytes,
                            const AtomicWriteOptions& options = {});

// Writes every byte to the descriptor (short writes and interruptions retried); the error text
// is the system's description.
Status write_all_to(int descriptor, std::string_view bytes);

// The system's text for an errno value, as std::io errors print it ("No such file or directory
// (os error 2)").
std::string system_error_text(int error_number);

}  // namespace tessavaron
