#include "support/named_pipe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tessavaron::testing {

void make_named_pipe(const std::filesystem::path& path) {
  if (::mkfifo(path.c_str(), 0644) != 0) {
    throw std::runtime_error("mkfifo " + path.string() + ": " + std::strerror(errno));
  }
}

void play_other_end(const std::vector<std::filesystem::path>& pipes) {
  for (const auto& pipe : pipes) {
    // A non-blocking read end always opens and frees a writer waiting in its open; the write end
    // then opens too (there is a reader now) and frees a waiting reader.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) {
      ::close(writer);
    }
    if (reader >= 0) {
      ::close(reader);
    }
  }
}

}  // namespace tessavaron::testing
