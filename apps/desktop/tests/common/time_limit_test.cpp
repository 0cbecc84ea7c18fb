/*
 * Checks the race between an operation finishing and its deadline passing, which exactly one side
 * may win. complete() returns true if it claims the limit first; otherwise the deadline has
 * claimed it, cancelled the cancellable and run on_expired on the given context. Later calls can't
 * change the outcome.
 */
#include "common/time_limit.h"

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "common/runtime.h"
#include "wait.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::arrives;

// Returns once the worker has reached a task posted now, and so has finished those queued before
// it.
void drain(Runtime& runtime) {
  std::promise<void> done;
  auto future = done.get_future();
  runtime.spawn([&] { done.set_value(); });
  ASSERT_TRUE(arrives(future));
}

TEST(TimeLimit, DeadlineWinsAndLateCompletionGetsFalse) {
  auto runtime = Runtime::start();
  std::promise<bool> expired;
  auto future = expired.get_future();
  auto limit = TimeLimit::start(runtime->context(), 1ms, [&] {
    expired.set_value(g_main_context_get_thread_default() == runtime->context());
  });
  ASSERT_TRUE(arrives(future));
  EXPECT_TRUE(future.get()) << "on_expired ran off the given context";
  EXPECT_TRUE(limit->expired());
  EXPECT_TRUE(g_cancellable_is_cancelled(limit->cancellable()));
  EXPECT_FALSE(limit->complete());
  EXPECT_TRUE(limit->expired());
}

TEST(TimeLimit, CompletionWinsAndTheDeadlineNeverRuns) {
  auto runtime = Runtime::start();
  auto sentinel = std::make_shared<int>(0);
  auto limit = TimeLimit::start(runtime->context(), 1h, [sentinel] { ++*sentinel; });
  EXPECT_TRUE(limit->complete());
  EXPECT_FALSE(limit->complete());
  EXPECT_FALSE(limit->expired());
  EXPECT_FALSE(g_cancellable_is_cancelled(limit->cancellable()));
  // The closure is released on completion, not an hour later when the deadline would have come.
  EXPECT_EQ(sentinel.use_count(), 1);
  EXPECT_EQ(*sentinel, 0);
}

TEST(TimeLimit, DeadlineHoldsWithoutOwners) {
  auto runtime = Runtime::start();
  std::promise<void> expired;
  auto future = expired.get_future();
  (void)TimeLimit::start(runtime->context(), 1ms, [&] { expired.set_value(); });
  EXPECT_TRUE(arrives(future));
}

TEST(TimeLimit, RaceHasExactlyOneWinner) {
  auto runtime = Runtime::start();
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> expired{0};
    // A zero limit is due at once, so the worker and the racer thread contend for the claim, and
    // over 200 rounds either may win.
    auto limit = TimeLimit::start(runtime->context(), 0ms, [&] { ++expired; });
    bool completed = false;
    std::thread racer([&] { completed = limit->complete(); });
    // Joining also makes the plain bool completed readable here without an atomic.
    racer.join();
    drain(*runtime);
    if (!completed) {
      // The deadline claimed it first; wait for its call to have run.
      for (int i = 0; i < 1000 && expired.load() == 0; ++i) drain(*runtime);
    }
    // A sum of 0 would mean that nobody won, and 2 that both did.
    EXPECT_EQ(expired.load() + (completed ? 1 : 0), 1) << "round " << round;
    EXPECT_EQ(limit->expired(), !completed);
  }
}

}  // namespace
}  // namespace corvanta
