#pragma once

// Runs a piece of blocking work (file system calls) on the runtime's pool for blocking tasks and
// resumes the calling coroutine on its own executor with the result, so no worker thread of the
// io_context ever waits on the disk.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <type_traits>
#include <utility>

namespace tessavaron::server {

using BlockingExecutor = boost::asio::thread_pool::executor_type;

namespace detail {
// A plain coroutine function rather than a capturing lambda coroutine: the function object is a
// parameter and so lives in the coroutine frame for the whole run.
template <class Fn>
boost::asio::awaitable<std::invoke_result_t<Fn&>> call_in_coroutine(Fn fn) {
  co_return fn();
}
}  // namespace detail

// `executor` is the blocking pool.
// The result type must be default-constructible.
template <class Executor, class Fn>
boost::asio::awaitable<std::invoke_result_t<Fn&>> run_blocking(Executor executor, Fn fn) {
  // Named, not temporaries of the co_await expression: g++ 12 can destroy such temporaries
  // twice.
  auto task = detail::call_in_coroutine(std::move(fn));
  auto result =
      co_await boost::asio::co_spawn(executor, std::move(task), boost::asio::use_awaitable);
  co_return result;
}

}  // namespace tessavaron::server
