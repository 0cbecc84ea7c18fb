/*
 * Tests the order in which the keep-awake slot takes and releases its two power assertions, using
 * a simulated system that records what was created, released and is still held. Requests go
 * through the fixture, which collects the answers in order, and settle runs the main loop until
 * the expected number has come in. The rule throughout is that the slot holds both assertions or
 * none.
 */
#include "shell/keep_awake.h"

#include <optional>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/sim/desktop.h"

namespace corvanta::shell {
namespace {

using platform::PowerAssertion;

// Drives the slot on this thread's default context, standing in for the main thread.
class KeepAwakeSlot : public ::testing::Test {
 protected:
  std::shared_ptr<platform::SimPowerAssertions> system = std::make_shared<platform::SimPowerAssertions>();
  std::shared_ptr<KeepAwake> slot = KeepAwake::make(system);
  std::vector<std::optional<CommandError>> answers;

  void request(bool active) {
    slot->request(active, [this](Status<> outcome) {
      answers.push_back(outcome ? std::nullopt : std::optional<CommandError>(outcome.error()));
    });
  }

  void settle(std::size_t expected) {
    // Each round may block until an event is handled, and the limit of 1000 rounds stops a busy
    // loop that never brings the answers.
    for (int i = 0; i < 1000 && answers.size() < expected; ++i) g_main_context_iteration(nullptr, TRUE);
    ASSERT_EQ(answers.size(), expected);
  }
};

TEST_F(KeepAwakeSlot, TwiceOnThenOffHoldsOnePairThenNothing) {
  request(true);
  settle(1);
  EXPECT_TRUE(slot->held());
  EXPECT_EQ(system->held(),
            (std::vector{PowerAssertion::prevent_idle_display_sleep, PowerAssertion::prevent_idle_system_sleep}));
  request(true);
  settle(2);
  // The total is still two after the second "on", so that request was answered from the pair
  // already held.
  EXPECT_EQ(system->created().size(), 2u);
  request(false);
  settle(3);
  EXPECT_FALSE(slot->held());
  EXPECT_TRUE(system->held().empty());
  EXPECT_EQ(answers, (std::vector<std::optional<CommandError>>{std::nullopt, std::nullopt, std::nullopt}));
}

// All four requests are made before the loop runs. Two creations in total show that the second
// "on" found the pair in place, and the last "off" finds nothing left to release.
TEST_F(KeepAwakeSlot, RequestsQueuedWhileTheSystemAnswersApplyInOrder) {
  request(true);
  request(true);
  request(false);
  request(false);
  settle(4);
  EXPECT_EQ(system->created().size(), 2u);
  EXPECT_TRUE(system->held().empty());
  EXPECT_FALSE(slot->held());
}

TEST_F(KeepAwakeSlot, OffWithNothingHeldAnswersAtOnce) {
  request(false);
  // There is no settle here: the answer must arrive within the call itself.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::nullopt);
  EXPECT_TRUE(system->created().empty());
}

TEST_F(KeepAwakeSlot, RequestCarriesTheRideNames) {
  request(true);
  settle(1);
  for (const auto& made : system->created()) {
    EXPECT_EQ(made.request.reason, "Corvanta ride");
    EXPECT_EQ(made.request.application, "Corvanta");
    EXPECT_EQ(made.request.app_id, "com.corvanta.desktop");
  }
}

TEST_F(KeepAwakeSlot, RefusedSecondAssertionReleasesTheFirst) {
  system->refuse(PowerAssertion::prevent_idle_system_sleep);
  request(true);
  settle(1);
  EXPECT_EQ(answers[0], CommandError::busy);
  EXPECT_FALSE(slot->held());
  ASSERT_EQ(system->created().size(), 1u);
  // The first assertion was already granted when the second was refused, so its id must be the one
  // given back. The later "off" then has nothing to release, and the count stays at one.
  EXPECT_EQ(system->released(), std::vector<platform::PowerAssertionId>{system->created()[0].id});
  EXPECT_TRUE(system->held().empty());
  request(false);
  settle(2);
  EXPECT_EQ(answers[1], std::nullopt);
  EXPECT_EQ(system->released().size(), 1u);
}

TEST_F(KeepAwakeSlot, RefusedFirstAssertionCreatesNothing) {
  system->refuse(PowerAssertion::prevent_idle_display_sleep);
  request(true);
  settle(1);
  EXPECT_EQ(answers[0], CommandError::busy);
  // An empty list shows that the slot stops at the first refusal and does not go on to take the
  // second assertion alone.
  EXPECT_TRUE(system->created().empty());
  EXPECT_FALSE(slot->held());
}

}  // namespace
}  // namespace corvanta::shell
