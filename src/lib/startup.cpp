/*
 * Runs a piece of work on its own named pthread with a chosen stack size and blocks until it ends.
 * It also ends the process with code 101 after printing a message, which is also what happens when
 * a std::exception escapes the work.
 */
#include "lib/startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "lib/file_io.hpp"

namespace tessavaron::startup {
namespace {

struct ThreadWork {
  const std::function<void()>* work;
  std::string name;
};

void* thread_main(void* argument) {
  auto* job = static_cast<ThreadWork*>(argument);
  pthread_setname_np(pthread_self(), job->name.c_str());
  try {
    (*job->work)();
  } catch (const std::exception& error) {
    exit_fatally(std::string("unexpected error on the start-up thread: ") + error.what());
  }
  return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(std::string_view name, std::size_t stack_bytes,
                                const std::function<void()>& work) {
  // Cut to 15 bytes, the thread-name limit the header notes.
  ThreadWork job{&work, std::string(name.substr(0, 15))};
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) {
    return fail("unable to create thread with 8MiB stack: " + system_error_text(error));
  }
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  if (error == 0) {
    error = pthread_create(&thread, &attributes, thread_main, &job);
  }
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    return fail("unable to create thread with 8MiB stack: " + system_error_text(error));
  }
  // The join must come before returning, because the thread reads `job` and `work`, which live in
  // this frame.
  pthread_join(thread, nullptr);
  return {};
}

void exit_fatally(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace tessavaron::startup
