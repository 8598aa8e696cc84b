#pragma once

// A lock that coroutines wait for without holding a thread: a waiter is queued as its
// completion handler and resumed on its own executor when the holder lets go. Lock order is
// first come, first served.
//
// Thread use: any thread may lock and unlock; the small state is guarded by a mutex held only
// to look at or change it.

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace tessavaron::server {

class AsyncLock {
 public:
  // Holds the lock until destroyed (or moved from and the new owner destroyed).
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncLock* lock) : lock_(lock) {}
    Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        release();
        lock_ = std::exchange(other.lock_, nullptr);
      }
      return *this;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { release(); }

   private:
    void release() {
      if (lock_ != nullptr) {
        std::exchange(lock_, nullptr)->unlock();
      }
    }
    AsyncLock* lock_ = nullptr;
  };

  AsyncLock() = default;
  AsyncLock(const AsyncLock&) = delete;
  AsyncLock& operator=(const AsyncLock&) = delete;

  // Waits until the lock is free, then holds it through the returned guard.
  boost::asio::awaitable<Guard> lock() {
    co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
        [this](auto handler) { enqueue(std::move(handler)); }, boost::asio::use_awaitable);
    co_return Guard(this);
  }

 private:
  template <class Handler>
  void enqueue(Handler handler) {
    // The handler is move-only; a shared holder lets std::function carry it.
    auto held = std::make_shared<Handler>(std::move(handler));
    std::function<void()> resume = [held] {
      auto executor = boost::asio::get_associated_executor(*held);
      boost::asio::post(executor, std::move(*held));
    };
    {
      std::lock_guard state(mutex_);
      if (held_) {
        waiters_.push_back(std::move(resume));
        return;
      }
      held_ = true;
    }
    resume();
  }

  // Hands the lock to the next waiter, or frees it.
  void unlock() {
    std::function<void()> next;
    {
      std::lock_guard state(mutex_);
      if (waiters_.empty()) {
        held_ = false;
        return;
      }
      next = std::move(waiters_.front());
      waiters_.pop_front();
    }
    next();
  }

  std::mutex mutex_;
  bool held_ = false;
  std::deque<std::function<void()>> waiters_;
};

}  // namespace tessavaron::server
