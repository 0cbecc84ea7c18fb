#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace corvanta {

// A mutex for asynchronous code: nothing blocks a thread while waiting. Waiters are served in
// arrival order; a waiter's callback runs on the thread that released the previous holder (or inside
// `acquire` when the mutex is free). Callers that must resume on a particular GMainContext post there
// from the callback. The lock is held across suspension points by design; ordinary locks never are.
// Thread-safe. Waiters still queued when the mutex is destroyed are dropped without being called;
// a waiter that throws while being handed the lock by a release is dropped and the lock moves on.
class AsyncMutex {
 public:
  class Lock {
   public:
    Lock() = default;
    Lock(Lock&& other) noexcept;
    Lock& operator=(Lock&& other) noexcept;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock();
    explicit operator bool() const noexcept { return state_ != nullptr; }
    void release() noexcept;

   private:
    friend class AsyncMutex;
    struct State;
    explicit Lock(std::shared_ptr<State> state) noexcept : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  AsyncMutex();
  ~AsyncMutex();
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  void acquire(std::function<void(Lock)> on_acquired);
  std::optional<Lock> try_acquire();

 private:
  std::shared_ptr<Lock::State> state_;
};

}  // namespace corvanta
