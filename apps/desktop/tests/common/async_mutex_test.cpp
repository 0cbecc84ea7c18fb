/*
 * Exercises a mutex that hands ownership to callbacks instead of blocking. acquire runs its
 * callback at once when the mutex is free and otherwise queues it; releasing the Lock then runs
 * the next waiter with a Lock of its own. Ownership follows the Lock object, so moving, dropping
 * or unwinding it decides when the next waiter runs.
 */
#include "common/async_mutex.h"

#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace corvanta {
namespace {

TEST(AsyncMutex, ServesWaitersInArrivalOrder) {
  AsyncMutex mutex;
  std::vector<int> order;
  std::vector<AsyncMutex::Lock> held;
  mutex.acquire([&](AsyncMutex::Lock lock) {
    order.push_back(0);
    held.push_back(std::move(lock));
  });
  ASSERT_EQ(order, std::vector<int>{0});  // free: granted inside acquire
  for (int i = 1; i <= 4; ++i) {
    mutex.acquire([&, i](AsyncMutex::Lock lock) {
      order.push_back(i);
      held.push_back(std::move(lock));
    });
  }
  EXPECT_FALSE(mutex.try_acquire().has_value());
  for (int i = 0; i < 4; ++i) {
    held[i].release();
    // The next waiter has run before release returns, so releasing holder 0 already leaves two
    // entries.
    EXPECT_EQ(order.size(), static_cast<std::size_t>(i + 2));
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(mutex.try_acquire().has_value());
  held.back().release();
  auto lock = mutex.try_acquire();
  ASSERT_TRUE(lock.has_value());
  EXPECT_TRUE(*lock);
}

TEST(AsyncMutex, LockReleasesOnceWhenMovedOrDropped) {
  AsyncMutex mutex;
  auto first = mutex.try_acquire();
  ASSERT_TRUE(first.has_value());
  AsyncMutex::Lock moved = std::move(*first);
  EXPECT_FALSE(*first);
  // Destroys the moved-from Lock, which must not free the mutex that moved still owns.
  first.reset();
  EXPECT_FALSE(mutex.try_acquire().has_value());
  // Assigning over a Lock releases what it held.
  moved = AsyncMutex::Lock();
  auto again = mutex.try_acquire();
  EXPECT_TRUE(again.has_value());
}

TEST(AsyncMutex, ThrowingWaiterPassesTheLockOn) {
  AsyncMutex mutex;
  auto lock = mutex.try_acquire();
  ASSERT_TRUE(lock.has_value());
  bool second = false;
  mutex.acquire([](AsyncMutex::Lock) { throw std::runtime_error("waiter failed"); });
  mutex.acquire([&](AsyncMutex::Lock) { second = true; });
  // The throwing waiter runs first; its exception stays inside release, and the next waiter still
  // gets its turn.
  lock->release();
  EXPECT_TRUE(second);
  EXPECT_TRUE(mutex.try_acquire().has_value());
}

TEST(AsyncMutex, QueuedWaitersAreDroppedWithTheMutex) {
  auto sentinel = std::make_shared<int>(0);
  std::optional<AsyncMutex::Lock> outlives;
  {
    AsyncMutex mutex;
    outlives = mutex.try_acquire();
    mutex.acquire([sentinel](AsyncMutex::Lock) { ++*sentinel; });
  }
  // The queued callback held the second reference, so a count of one shows it was destroyed.
  EXPECT_EQ(sentinel.use_count(), 1);
  // Releasing after the mutex is gone must not run the dropped waiter.
  outlives.reset();
  EXPECT_EQ(*sentinel, 0);
}

TEST(AsyncMutex, ExcludesAcrossThreads) {
  AsyncMutex mutex;
  int counter = 0;
  int inside = 0;
  bool overlapped = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        // The plain variables rely on the mutex alone for exclusion.
        mutex.acquire([&](AsyncMutex::Lock) {
          if (++inside != 1) overlapped = true;
          ++counter;
          --inside;
        });
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(counter, 2000);
}

}  // namespace
}  // namespace corvanta
