/*
 * Checks that a resolver hands its callback one answer, whichever way its life ends. A resolver is
 * built with a callback and a fallback error; the first resolve or reject is serialised to JSON
 * text and delivered, and a resolver destroyed unanswered delivers its fallback. The tests put
 * resolvers in inner scopes, so that destruction has happened before the recorded answers are
 * compared.
 */
#include "common/resolver.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace corvanta {
namespace {

struct Answer {
  bool ok;
  std::string text;
  friend bool operator==(const Answer&, const Answer&) = default;
};

// Collects every answer a resolver delivers.
struct Recorder {
  std::vector<Answer> answers;
  Resolver make(CommandError fallback = CommandError::storage) {
    // The callback captures this, so a Recorder must outlive the resolvers it makes and must not
    // be moved meanwhile.
    return Resolver([this](bool ok, std::string text) { answers.push_back({ok, std::move(text)}); },
                    fallback);
  }
};

TEST(Resolver, AnswersOnceWithTheFirstAnswer) {
  Recorder recorder;
  {
    Resolver resolver = recorder.make();
    EXPECT_FALSE(resolver.answered());
    resolver.resolve(Json{{"b", 1}, {"a", nullptr}});
    EXPECT_TRUE(resolver.answered());
    resolver.reject(CommandError::busy);
    resolver.resolve(Json(true));
  }
  // The later reject and resolve left no trace, and neither did destruction. The keys come out
  // sorted, a before b, although they were given the other way round.
  EXPECT_EQ(recorder.answers, (std::vector<Answer>{{true, R"({"a":null,"b":1})"}}));
}

TEST(Resolver, SerialisesEachKindOfAnswer) {
  // Json sorts object keys while OrderedJson keeps insertion order. Bytes that are not valid
  // UTF-8, such as a lone 0xff or a cut-off 0xc3, come out as U+FFFD (ef bf bd) instead of making
  // serialisation throw. Errors are delivered as quoted JSON strings with ok set to false.
  const std::pair<std::function<void(Resolver&)>, Answer> cases[] = {
      {[](Resolver& r) { r.resolve(Json(nullptr)); }, {true, "null"}},
      {[](Resolver& r) { r.resolve(OrderedJson{{"z", 1}, {"a", 2}}); }, {true, R"({"z":1,"a":2})"}},
      {[](Resolver& r) { r.resolve(Json(std::string("\xff"))); }, {true, "\"\xef\xbf\xbd\""}},
      {[](Resolver& r) { r.reject(CommandError::busy); }, {false, "\"busy\""}},
      {[](Resolver& r) { r.reject(CommandError::invalid); }, {false, "\"invalid\""}},
      {[](Resolver& r) { r.reject_text("invalid args `id` for command `x`: \"bad\""); },
       {false, R"("invalid args `id` for command `x`: \"bad\"")"}},
      {[](Resolver& r) { r.reject_text(std::string("bad \xc3")); }, {false, "\"bad \xef\xbf\xbd\""}},
      {[](Resolver& r) { r.answer(Json("macos")); }, {true, "\"macos\""}},
      {[](Resolver& r) { r.answer(CommandError::cancelled); }, {false, "\"cancelled\""}},
  };
  for (const auto& [act, expected] : cases) {
    Recorder recorder;
    {
      Resolver resolver = recorder.make();
      act(resolver);
    }
    EXPECT_EQ(recorder.answers, std::vector<Answer>{expected}) << expected.text;
  }
}

TEST(Resolver, DroppedOrThrownOverAnswersTheFallback) {
  Recorder recorder;
  { Resolver resolver = recorder.make(CommandError::credential); }
  try {
    Resolver resolver = recorder.make(CommandError::ble);
    // Unwinding destroys the resolver, so the ble fallback is delivered before the catch block is
    // entered.
    throw std::runtime_error("task failed");
  } catch (const std::runtime_error&) {
  }
  {
    Resolver resolver = recorder.make(CommandError::ble);
    resolver.set_fallback(CommandError::network);
  }
  EXPECT_EQ(recorder.answers, (std::vector<Answer>{{false, "\"credential\""},
                                                   {false, "\"ble\""},
                                                   {false, "\"network\""}}));
}

TEST(Resolver, MovingPassesTheDutyToAnswer) {
  Recorder recorder;
  {
    Resolver first = recorder.make(CommandError::busy);
    Resolver second(std::move(first));
    // The moved-from first is still alive here and must stay silent, now and when it is destroyed.
    EXPECT_TRUE(recorder.answers.empty());
    Resolver third = recorder.make(CommandError::storage);
    third = std::move(second);  // the unanswered third answers its own fallback
    ASSERT_EQ(recorder.answers, (std::vector<Answer>{{false, "\"storage\""}}));
    third.resolve(Json(1));
  }
  EXPECT_EQ(recorder.answers, (std::vector<Answer>{{false, "\"storage\""}, {true, "1"}}));
}

TEST(Resolver, RacingThreadsDeliverExactlyOneAnswer) {
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> delivered{0};
    std::atomic<bool> go{false};
    Resolver resolver([&](bool, std::string) { delivered.fetch_add(1); }, CommandError::busy);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      // Threads 0 and 2 resolve while 1 and 3 reject, so both kinds of answer compete for the
      // single delivery.
      threads.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        if (i % 2 == 0) {
          resolver.resolve(Json(i));
        } else {
          resolver.reject(CommandError::network);
        }
      });
    }
    // The threads spin on this flag so that they start together instead of in creation order,
    // which makes a real collision likelier.
    go.store(true);
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(delivered.load(), 1);
  }
}

}  // namespace
}  // namespace corvanta
