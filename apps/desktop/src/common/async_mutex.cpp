#include "common/async_mutex.h"

#include <utility>

namespace corvanta {

struct AsyncMutex::Lock::State {
  std::mutex mutex;
  bool locked = false;
  std::deque<std::function<void(Lock)>> waiters;

  // Passes the lock to the next waiter, or frees it when nobody waits.
  static void release(const std::shared_ptr<State>& state) {
    std::function<void(Lock)> next;
    {
      std::lock_guard<std::mutex> hold(state->mutex);
      if (state->waiters.empty()) {
        state->locked = false;
        return;
      }
      next = std::move(state->waiters.front());
      state->waiters.pop_front();
    }
    // Runs inside a noexcept release: a failing waiter is dropped, and the lock it was handed is
    // released again while the exception unwinds.
    try {
      next(Lock(state));
    } catch (...) {
    }
  }
};

AsyncMutex::Lock::Lock(Lock&& other) noexcept : state_(std::move(other.state_)) {}

AsyncMutex::Lock& AsyncMutex::Lock::operator=(Lock&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

AsyncMutex::Lock::~Lock() { release(); }

void AsyncMutex::Lock::release() noexcept {
  std::shared_ptr<State> state = std::move(state_);
  if (state) State::release(state);
}

AsyncMutex::AsyncMutex() : state_(std::make_shared<Lock::State>()) {}

AsyncMutex::~AsyncMutex() {
  std::deque<std::function<void(Lock)>> dropped;
  {
    std::lock_guard<std::mutex> hold(state_->mutex);
    dropped.swap(state_->waiters);
  }
}

void AsyncMutex::acquire(std::function<void(Lock)> on_acquired) {
  {
    std::lock_guard<std::mutex> hold(state_->mutex);
    if (state_->locked) {
      state_->waiters.push_back(std::move(on_acquired));
      return;
    }
    state_->locked = true;
  }
  on_acquired(Lock(state_));
}

std::optional<AsyncMutex::Lock> AsyncMutex::try_acquire() {
  std::lock_guard<std::mutex> hold(state_->mutex);
  if (state_->locked) return std::nullopt;
  state_->locked = true;
  return Lock(state_);
}

}  // namespace corvanta
