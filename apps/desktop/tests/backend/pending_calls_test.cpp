/*
 * Checks the registry of running calls: ids are unique while registered, at most 64 fit, and
 * cancelling fires a call's signal. The fixture owns a private main context that runs only when a
 * test iterates it, which makes the moment of the cancel handler visible.
 */
#include "backend/pending_calls.h"

#include <gtest/gtest.h>

namespace corvanta::backend {
namespace {

// Only the last byte varies, so ids are distinct for n from 0 to 255.
Uuid id(int n) {
  Uuid uuid;
  uuid.bytes[15] = static_cast<std::uint8_t>(n);
  return uuid;
}

class PendingCallsTest : public ::testing::Test {
 protected:
  std::shared_ptr<CancelSignal> signal() {
    return std::make_shared<CancelSignal>(context_, [this] { ++handled_; });
  }
  // Drains handlers still queued, since they touch this fixture, before the context is released.
  void TearDown() override {
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_unref(context_);
  }
  GMainContext* context_ = g_main_context_new();
  int handled_ = 0;
};

TEST_F(PendingCallsTest, AnOlderRegistrationNeverRemovesANewerEntry) {
  PendingCalls pending;
  auto first_signal = signal();
  auto first = pending.add(id(1), first_signal);
  ASSERT_TRUE(first);
  EXPECT_TRUE(*pending.cancel(id(1)));
  EXPECT_TRUE(first_signal->fired());
  EXPECT_TRUE(g_cancellable_is_cancelled(first_signal->cancellable()));

  // The same id is accepted again because cancel already took the first entry out.
  auto second = pending.add(id(1), signal());
  ASSERT_TRUE(second);
  // The first call's clean-up arrives late: the second entry stays.
  EXPECT_TRUE(pending.remove(*first));
  // "busy" proves the second entry survived the late removal.
  EXPECT_EQ(pending.add(id(1), signal()).error(), CommandError::busy);
  EXPECT_TRUE(pending.remove(*second));
  EXPECT_TRUE(pending.add(id(1), signal()));
}

TEST_F(PendingCallsTest, HoldsAtMostSixtyFour) {
  PendingCalls pending;
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(pending.add(id(i), signal())) << i;
  EXPECT_EQ(pending.add(id(64), signal()).error(), CommandError::busy);
  // An unknown id is no error: the call succeeds with the value false.
  EXPECT_FALSE(*pending.cancel(id(200)));
  // Cancelling frees a slot, so the id refused above now fits.
  EXPECT_TRUE(*pending.cancel(id(0)));
  EXPECT_TRUE(pending.add(id(64), signal()));
}

TEST_F(PendingCallsTest, TheCancelHandlerRunsOnceOnTheCallsContext) {
  auto fired = signal();
  fired->fire();
  fired->fire();
  // fire only queues the handler; it runs once the context is iterated, and the second fire adds
  // no run.
  EXPECT_EQ(handled_, 0);
  while (g_main_context_iteration(context_, FALSE)) {
  }
  EXPECT_EQ(handled_, 1);
}

}  // namespace
}  // namespace corvanta::backend
