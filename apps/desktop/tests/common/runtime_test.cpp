/*
 * Exercises the worker thread and the GLib main context it runs, together with the calls and
 * timers posted to such contexts. Tests with a Runtime hand results back through promises and use
 * drain() as a barrier, while the others create a bare context and iterate it on the test thread.
 * Shared pointer counts serve as probes: a count that falls back to one proves that the stored
 * closure was destroyed, not merely skipped.
 */
#include "common/runtime.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "wait.h"

namespace corvanta {
namespace {

using testing::arrives;
using testing::iterate_until;

// Waits until every task posted to the worker before this call has run.
void drain(Runtime& runtime) {
  std::promise<void> done;
  auto future = done.get_future();
  // Tasks run in posting order, so when this one runs, those posted earlier have finished and
  // their writes are visible to the waiting thread.
  runtime.spawn([&] { done.set_value(); });
  ASSERT_TRUE(arrives(future));
}

TEST(Runtime, SpawnRunsInOrderOnTheWorkerWithItsContextAsDefault) {
  auto runtime = Runtime::start();
  std::vector<int> order;
  std::atomic<bool> on_worker_context{true};
  std::thread::id worker;
  for (int i = 0; i < 100; ++i) {
    // order and worker need no lock: they are written on the one worker thread and read here only
    // after drain().
    runtime->spawn([&, i] {
      if (g_main_context_get_thread_default() != runtime->context()) on_worker_context = false;
      worker = std::this_thread::get_id();
      order.push_back(i);
    });
  }
  drain(*runtime);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(on_worker_context);
  EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(Runtime, BlockingWorkRunsOffTheWorkerAndContinuesOnIt) {
  auto runtime = Runtime::start();
  std::thread::id worker;
  runtime->spawn([&] { worker = std::this_thread::get_id(); });
  drain(*runtime);

  constexpr int kJobs = 8;
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<std::promise<void>> done(kJobs);
  std::atomic<bool> work_off_worker{true};
  std::atomic<bool> then_on_worker{true};
  for (int i = 0; i < kJobs; ++i) {
    // The work half must run away from the worker and the continuation on it. Both append to
    // events, which therefore needs the mutex.
    runtime->spawn_blocking(
        [&, i] {
          if (std::this_thread::get_id() == worker) work_off_worker = false;
          std::lock_guard<std::mutex> hold(mutex);
          events.push_back("work" + std::to_string(i));
        },
        [&, i] {
          if (std::this_thread::get_id() != worker) then_on_worker = false;
          {
            std::lock_guard<std::mutex> hold(mutex);
            events.push_back("then" + std::to_string(i));
          }
          // Signalled last, so that the event is already recorded when the test thread wakes.
          done[i].set_value();
        });
  }
  for (auto& promise : done) {
    auto future = promise.get_future();
    ASSERT_TRUE(arrives(future));
  }
  EXPECT_TRUE(work_off_worker);
  EXPECT_TRUE(then_on_worker);
  std::lock_guard<std::mutex> hold(mutex);
  // Only the order within one job is fixed: work3 must precede then3, but work5 may land anywhere
  // around them.
  for (int i = 0; i < kJobs; ++i) {
    auto work = std::find(events.begin(), events.end(), "work" + std::to_string(i));
    auto then = std::find(events.begin(), events.end(), "then" + std::to_string(i));
    ASSERT_NE(work, events.end());
    EXPECT_LT(work, then);
  }
}

TEST(Runtime, ThrowingTaskLeavesTheWorkerRunning) {
  auto runtime = Runtime::start();
  runtime->spawn([] { throw std::runtime_error("task failed"); });
  runtime->spawn_blocking([] { throw std::runtime_error("work failed"); });
  std::promise<void> continued;
  auto future = continued.get_future();
  // This needs both sides to have survived the exceptions: a blocking thread to run the empty work
  // and the worker to run the continuation.
  runtime->spawn_blocking([] {}, [&] { continued.set_value(); });
  EXPECT_TRUE(arrives(future));
}

TEST(Runtime, ContinuationOfThrowingWorkIsDroppedUnrun) {
  auto runtime = Runtime::start();
  std::promise<bool> released;
  auto future = released.get_future();
  // Reports from its destructor whether the continuation ran, so the test learns of the outcome
  // even when the continuation is thrown away.
  struct Watch {
    explicit Watch(std::promise<bool>* released) : released(released) {}
    ~Watch() { released->set_value(ran); }
    std::promise<bool>* released;
    bool ran = false;
  };
  auto watch = std::make_shared<Watch>(&released);
  runtime->spawn_blocking([] { throw std::runtime_error("work failed"); },
                          [watch] { watch->ran = true; });
  // Leaves the continuation's copy as the last owner, so the future becomes ready exactly when the
  // runtime lets go of that closure.
  watch.reset();
  ASSERT_TRUE(arrives(future));
  EXPECT_FALSE(future.get());
}

TEST(Runtime, ShutdownFinishesQueuedWorkAndPostedTasks) {
  std::atomic<int> ran{0};
  {
    auto runtime = Runtime::start();
    runtime->spawn([&] { ran += 1; });
    runtime->spawn_blocking([&] { ran += 10; }, [&] { ran += 100; });
  }
  // The runtime is destroyed at the end of the block, and its destructor waits: 1 for the task, 10
  // for the work and 100 for the continuation make 111. A dropped continuation would give 11.
  EXPECT_EQ(ran.load(), 111);
}

TEST(InvokeOn, PostsInsteadOfRunningInline) {
  GMainContext* context = g_main_context_new();
  // With the context as this thread's default, GLib's own g_main_context_invoke would run a call
  // at once. invoke_on must queue it even here.
  g_main_context_push_thread_default(context);
  std::vector<int> order;
  invoke_on(context, [&] { order.push_back(1); });
  invoke_on(context, [&] {
    order.push_back(2);
    // Posted while 2 is running, so it queues behind 3, which was posted before iteration began.
    invoke_on(context, [&] { order.push_back(4); });
  });
  invoke_on(context, [&] { order.push_back(3); });
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(iterate_until(context, [&] { return order.size() == 4; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

TEST(InvokeOn, UnrunCallsAreReleasedWithTheirContext) {
  GMainContext* context = g_main_context_new();
  auto sentinel = std::make_shared<int>(0);
  invoke_on(context, [sentinel] { *sentinel = 1; });
  // One reference is the local variable and the other sits in the queued closure.
  EXPECT_EQ(sentinel.use_count(), 2);
  g_main_context_unref(context);
  EXPECT_EQ(sentinel.use_count(), 1);
  EXPECT_EQ(*sentinel, 0);
}

TEST(InvokeAfter, DelayedCallsRunInDeadlineOrderAndAZeroDelayIsPosted) {
  GMainContext* context = g_main_context_new();
  std::vector<int> order;
  // Started in the reverse of their deadlines, so the expected 1, 2, 3 can't come from posting
  // order.
  invoke_after(context, std::chrono::milliseconds(30), [&] { order.push_back(3); });
  invoke_after(context, std::chrono::milliseconds(5), [&] { order.push_back(2); });
  invoke_after(context, std::chrono::milliseconds(0), [&] { order.push_back(1); });
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(iterate_until(context, [&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  g_main_context_unref(context);
}

TEST(Timer, FiresOnceOnItsContext) {
  GMainContext* context = g_main_context_new();
  int fired = 0;
  Timer timer = Timer::start(context, std::chrono::milliseconds(1), [&] { ++fired; });
  EXPECT_TRUE(iterate_until(context, [&] { return fired == 1; }));
  for (int i = 0; i < 5; ++i) g_main_context_iteration(context, FALSE);
  EXPECT_EQ(fired, 1);
  g_main_context_unref(context);
}

TEST(Timer, CancelledOrDroppedTimerNeverFiresAndReleasesItsCall) {
  GMainContext* context = g_main_context_new();
  auto sentinel = std::make_shared<int>(0);
  // Three ways to lose a timer: an explicit cancel, destruction of the handle, and assignment over
  // it. Each closure holds a reference to sentinel.
  Timer cancelled = Timer::start(context, std::chrono::milliseconds(0), [sentinel] { ++*sentinel; });
  { Timer dropped = Timer::start(context, std::chrono::milliseconds(0), [sentinel] { ++*sentinel; }); }
  Timer replaced = Timer::start(context, std::chrono::milliseconds(0), [sentinel] { ++*sentinel; });
  replaced = Timer();
  cancelled.cancel();
  // A second cancel must do nothing.
  cancelled.cancel();
  // Checked before the context is ever iterated, so the closures were released by the cancelling
  // itself.
  EXPECT_EQ(sentinel.use_count(), 1);
  int later = 0;
  // Falls due after the 0 ms timers, so once it has fired, a surviving one would have had its turn
  // too.
  Timer marker = Timer::start(context, std::chrono::milliseconds(1), [&] { ++later; });
  EXPECT_TRUE(iterate_until(context, [&] { return later == 1; }));
  EXPECT_EQ(*sentinel, 0);
  g_main_context_unref(context);
}

TEST(Timer, CancelFromAnotherThreadAndFromInsideTheCall) {
  auto runtime = Runtime::start();
  auto sentinel = std::make_shared<int>(0);
  Timer far = Timer::start(runtime->context(), std::chrono::hours(1), [sentinel] { ++*sentinel; });
  std::thread([&] { far.cancel(); }).join();
  // The deadline is an hour away, so only the cancel can have released the closure.
  EXPECT_EQ(sentinel.use_count(), 1);

  std::promise<void> fired;
  auto future = fired.get_future();
  // The closure holds the handle and the handle holds the timer, which makes an ownership cycle
  // until the timer fires or is cancelled.
  auto self = std::make_shared<Timer>();
  // Started on the worker so that it cannot fire before the handle is stored.
  runtime->spawn([&] {
    *self = Timer::start(runtime->context(), std::chrono::milliseconds(0), [self, &fired] {
      // Cancelling from inside must not destroy the running closure, because the next statement
      // still uses its captured reference.
      self->cancel();
      fired.set_value();
    });
  });
  EXPECT_TRUE(arrives(future));
  // The signal is sent from within the closure, so its copy of self may still exist at that point.
  // Draining waits until that call has returned.
  drain(*runtime);
  EXPECT_EQ(self.use_count(), 1);
}

TEST(Timer, PendingTimerIsReleasedWithItsContext) {
  GMainContext* context = g_main_context_new();
  auto sentinel = std::make_shared<int>(0);
  Timer timer = Timer::start(context, std::chrono::hours(1), [sentinel] { ++*sentinel; });
  g_main_context_unref(context);
  EXPECT_EQ(sentinel.use_count(), 1);
  // The context is already gone, so cancelling has to cope with a timer that was destroyed along
  // with it.
  timer.cancel();
}

}  // namespace
}  // namespace corvanta
