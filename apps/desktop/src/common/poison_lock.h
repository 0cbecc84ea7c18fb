#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace corvanta {

// A mutex over a value that becomes "broken" when a holder fails: a guard destroyed while an
// exception unwinds, or a holder that calls `poison()`. Once broken, every later `lock()` answers
// nullopt and the command maps that to its Part's kind ("busy", "storage" or "credential").
template <class T>
class PoisonableMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_ == nullptr) return;
      if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
      owner_->mutex_.unlock();
    }

    T& operator*() noexcept { return owner_->value_; }
    T* operator->() noexcept { return &owner_->value_; }
    // Marks the lock broken; the guard still releases it.
    void poison() noexcept { owner_->poisoned_ = true; }

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex* owner) noexcept
        : owner_(owner), exceptions_(std::uncaught_exceptions()) {}
    PoisonableMutex* owner_;
    int exceptions_;
  };

  PoisonableMutex() = default;
  explicit PoisonableMutex(T value) : value_(std::move(value)) {}

  // Blocks until the mutex is free; nullopt when it is broken.
  std::optional<Guard> lock() {
    mutex_.lock();
    if (poisoned_) {
      mutex_.unlock();
      return std::nullopt;
    }
    return Guard(this);
  }

  // Takes the mutex: never call it while holding a guard.
  bool poisoned() const noexcept {
    std::lock_guard<std::mutex> hold(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace corvanta
