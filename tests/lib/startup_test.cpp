/*
 * Checks the startup helpers: running a function on a new named thread with a requested stack
 * size, the error text when that thread cannot be made, and the fatal exit with status 101.
 */
#include "lib/startup.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

namespace tessavaron::startup {
namespace {

TEST(ConfigurationThread, RunsOnANamedThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  std::string name;
  bool other_thread = false;
  const auto caller = pthread_self();
  // The lambda records the stack size, thread name and whether it runs apart from the caller. The
  // test reads these after the call returns, so it relies on the thread having finished by then.
  auto status = run_on_thread_with_stack(CONFIG_THREAD_NAME, CONFIG_THREAD_STACK_BYTES, [&] {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    other_thread = !pthread_equal(caller, pthread_self());
  });
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_TRUE(other_thread);
  // At least, not exactly: the system may round the stack size up.
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_EQ(name, CONFIG_THREAD_NAME);
}

TEST(ConfigurationThread, AnImpossibleStackIsReportedWithTheFixedMessage) {
  // A 2^62-byte stack cannot be made. The message's prefix names 8MiB whatever size was requested.
  auto status = run_on_thread_with_stack("huge", static_cast<std::size_t>(1) << 62, [] {});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().rfind("unable to create thread with 8MiB stack: ", 0), 0u)
      << status.error();
}

TEST(FatalExit, PrintsTheMessageAndExitsWith101) {
  // EXPECT_EXIT runs the call in a child process and matches the message in its error output.
  EXPECT_EXIT(exit_fatally("the generated application configuration failed during its creation"),
              ::testing::ExitedWithCode(101), "failed during its creation");
}

}  // namespace
}  // namespace tessavaron::startup
