#pragma once

// Tests of what an ordinary user may do: the tests run as root, who can write every folder.

#include <functional>
#include <string>

namespace tessavaron::testing {

// Runs `work` in a child process as the unprivileged user and group "nobody" (65534) and answers
// the text it wrote ("no pipe" or "no setuid" when the child could not be set up). Bounded only
// by `work`: keep it to file work.
std::string as_nobody(const std::function<std::string()>& work);

}  // namespace tessavaron::testing
