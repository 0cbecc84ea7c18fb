/*
 * Checks which ways of giving up a mutex that owns its value leave it usable and which break it
 * for later callers. lock() returns an optional-like result, so one dereference reaches the guard
 * and a second reaches the protected value, while an empty result means the lock is broken. Each
 * test lets a guard go out of scope first and only then asks the mutex for its state.
 */
#include "common/poison_lock.h"

#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace corvanta {
namespace {

TEST(PoisonableMutex, HolderThatThrowsBreaksTheLock) {
  PoisonableMutex<int> mutex(1);
  try {
    auto guard = mutex.lock();
    ASSERT_TRUE(guard.has_value());
    **guard = 2;
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(mutex.poisoned());
  EXPECT_FALSE(mutex.lock().has_value());
}

TEST(PoisonableMutex, ExplicitPoisonBreaksTheLock) {
  PoisonableMutex<int> mutex;
  {
    auto guard = mutex.lock();
    ASSERT_TRUE(guard.has_value());
    guard->poison();
  }
  EXPECT_FALSE(mutex.lock().has_value());
}

TEST(PoisonableMutex, OrdinaryHoldersKeepItUsable) {
  PoisonableMutex<std::vector<int>> mutex;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // The temporary guard lives until the end of the full statement, so push_back runs under the
      // lock.
      for (int i = 0; i < 100; ++i) (*mutex.lock())->push_back(i);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(mutex.poisoned());
  EXPECT_EQ((*mutex.lock())->size(), 400u);
}

// A lock taken and released normally inside a destructor that runs during unwinding is not a
// failed holder.
TEST(PoisonableMutex, LockTakenDuringUnwindingIsNotBroken) {
  PoisonableMutex<int> mutex;
  struct Cleanup {
    PoisonableMutex<int>& mutex;
    ~Cleanup() {
      // This guard is created while the exception is already in flight, so merely seeing an active
      // exception at release must not count as failure.
      auto guard = mutex.lock();
      if (guard) **guard = 5;
    }
  };
  try {
    Cleanup cleanup{mutex};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(mutex.poisoned());
  EXPECT_EQ(**mutex.lock(), 5);
}

TEST(PoisonableMutex, MovedGuardReleasesOnce) {
  PoisonableMutex<int> mutex;
  {
    auto guard = mutex.lock();
    ASSERT_TRUE(guard.has_value());
    // Both guards die at the end of this block, but only the moved-to one still owes a release.
    auto moved = std::move(*guard);
    **&moved = 3;
  }
  auto again = mutex.lock();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(**again, 3);
}

}  // namespace
}  // namespace corvanta
