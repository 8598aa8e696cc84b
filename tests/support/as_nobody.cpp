/*
 * Runs work in a forked child switched to group and user 65534, which writes its text into a pipe;
 * the parent reads the pipe to its end, then reaps the child.
 */
#include "support/as_nobody.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

namespace tessavaron::testing {

std::string as_nobody(const std::function<std::string()>& work) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) {
    return "no pipe";
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    // The group is set first, because a user that is no longer root can no longer change its
    // group.
    std::string text = (::setgid(65534) == 0 && ::setuid(65534) == 0) ? work() : "no setuid";
    (void)!::write(pipe_ends[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string text;
  char chunk[512];
  // Reading ends only at end of file, which needs the parent's write end closed above and the
  // child's closed by its exit.
  for (ssize_t n = 0; (n = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return text;
}

}  // namespace tessavaron::testing
