/*
 * Checks the command layer of the store in two halves: turning JSON into a typed request, and
 * answering requests through a resolver callback. The decoding tests are pure and need no
 * database. The call test uses the store from the fixture and a thread-safe collector, which
 * gathers replies as text and lets the test block until enough have come in before it checks the
 * result.
 */
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "store/commands.h"
#include "store_fixture.h"

namespace corvanta::testing {
namespace {

using store::StoreOp;

TEST(DecodeStoreRequest, Table) {
  struct Case {
    const char* json;
    bool ok;
    StoreOp op;
    const char* path;
    const char* text;
    const char* to;
  };
  // Rows for refused input give just the JSON and false, so their remaining fields are zero or
  // null. Accepted rows show that key order is free and that unused fields decode to empty
  // strings. Refused rows cover missing, mistyped and surplus keys, and an op in the wrong letter
  // case.
  const Case cases[] = {
      {R"({"op":"directory","path":"a"})", true, StoreOp::directory, "a", "", ""},
      {R"({"op":"list","path":""})", true, StoreOp::list, "", "", ""},
      {R"({"op":"exists","path":"a"})", true, StoreOp::exists, "a", "", ""},
      {R"({"op":"readText","path":"a"})", true, StoreOp::read_text, "a", "", ""},
      {R"({"op":"readBytes","path":"a"})", true, StoreOp::read_bytes, "a", "", ""},
      {R"({"op":"writeText","path":"a","text":"t"})", true, StoreOp::write_text, "a", "t", ""},
      {R"({"op":"writeBytes","path":"a","text":"AA=="})", true, StoreOp::write_bytes, "a", "AA==", ""},
      {R"({"text":"t","op":"append","path":"a"})", true, StoreOp::append, "a", "t", ""},
      {R"({"op":"move","path":"a","to":"b"})", true, StoreOp::move, "a", "", "b"},
      {R"({"op":"moveIfAbsent","path":"a","to":"b"})", true, StoreOp::move_if_absent, "a", "", "b"},
      {R"({"op":"remove","path":"a"})", true, StoreOp::remove, "a", "", ""},
      {R"({"op":"capacity","path":""})", true, StoreOp::capacity, "", "", ""},
      {R"({"op":"capacity"})", false},
      {R"({"path":"a"})", false},
      {R"({"op":"readtext","path":"a"})", false},
      {R"({"op":"copy","path":"a","to":"b"})", false},
      {R"({"op":7,"path":"a"})", false},
      {R"({"op":"list","path":null})", false},
      {R"({"op":"list","path":1})", false},
      {R"({"op":"append","path":"a"})", false},
      {R"({"op":"append","path":"a","text":["t"]})", false},
      {R"({"op":"move","path":"a"})", false},
      {R"({"op":"list","path":"a","text":"t"})", false},
      {R"({"op":"move","path":"a","to":"b","text":"t"})", false},
      {R"({"op":"list","path":"a","extra":1})", false},
      {R"(["list","a"])", false},
      {R"("list")", false},
  };
  for (const auto& c : cases) {
    auto json = parse_json(c.json);
    // Every input must be well-formed JSON, so that a refusal comes from the decoder and not from
    // the parser.
    ASSERT_TRUE(json.ok()) << c.json;
    auto decoded = store::decode_store_request(*json);
    ASSERT_EQ(decoded.ok(), c.ok) << c.json;
    // The expected strings of a refused row are null pointers and must not reach the comparisons
    // below.
    if (!c.ok) {
      EXPECT_FALSE(decoded.error().empty());
      continue;
    }
    EXPECT_EQ(decoded->op, c.op) << c.json;
    EXPECT_EQ(decoded->path, c.path) << c.json;
    EXPECT_EQ(decoded->text, c.text) << c.json;
    EXPECT_EQ(decoded->to, c.to) << c.json;
  }
}

// The exact wording is left open, but the message must contain the offending op, the missing field
// or the surplus key.
TEST(DecodeStoreRequest, NamesTheFault) {
  auto unknown = store::decode_store_request(*parse_json(R"({"op":"copy","path":"a"})"));
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(unknown.error().find("copy"), std::string::npos) << unknown.error();
  auto missing = store::decode_store_request(*parse_json(R"({"op":"append","path":"a"})"));
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("text"), std::string::npos) << missing.error();
  auto extra = store::decode_store_request(*parse_json(R"({"op":"list","path":"a","extra":1})"));
  ASSERT_FALSE(extra.ok());
  EXPECT_NE(extra.error().find("extra"), std::string::npos) << extra.error();
}

// Collects the answers of command calls made through a resolver.
class Answers {
 public:
  // The callback keeps a pointer to this object, so the collector must outlive every call it was
  // handed to.
  Resolver resolver(CommandError fallback) {
    return Resolver(
        [this](bool ok, std::string text) {
          std::lock_guard hold(mutex_);
          answers_.push_back((ok ? "ok " : "err ") + text);
          changed_.notify_all();
        },
        fallback);
  }
  // Returns a copy of what has arrived, which is fewer than count if 10 seconds run out. Callers
  // therefore check the size before they look at the content.
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock hold(mutex_);
    changed_.wait_for(hold, std::chrono::seconds(10), [&] { return answers_.size() >= count; });
    return answers_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> answers_;
};

TEST_F(StoreFixture, LocalStoreAnswersEveryCallInOrderOfTheMutex) {
  Answers answers;
  store::local_store(*store_, {StoreOp::directory, "j", "", ""}, answers.resolver(CommandError::storage));
  // Waits for the directory before sending appends, which would fail without their parent.
  ASSERT_EQ(answers.wait_for(1).size(), 1u);
  constexpr int kCalls = 20;
  for (int i = 0; i < kCalls; ++i) {
    // i % 10 keeps each text to one digit, so the final length of the file equals the number of
    // appends that took effect.
    store::local_store(*store_, {StoreOp::append, "j/log", std::to_string(i % 10), ""},
                       answers.resolver(CommandError::storage));
  }
  // The path names a directory, so reading it as text gives the one expected error among the
  // successes.
  store::local_store(*store_, {StoreOp::read_text, "j", "", ""}, answers.resolver(CommandError::storage));
  auto got = answers.wait_for(kCalls + 2);
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kCalls + 2));
  // 20 appends and the first directory call make 21 null replies; with the failed read that is 22
  // answers.
  EXPECT_EQ(std::count(got.begin(), got.end(), "ok null"), kCalls + 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), "err \"storage\""), 1);
  auto text = run(StoreOp::read_text, "j/log");
  ASSERT_TRUE(text.ok());
  // A length of 20 shows that no append was lost or applied twice; the order of the digits is not
  // compared.
  EXPECT_EQ(text->get<std::string>().size(), static_cast<std::size_t>(kCalls));
}

}  // namespace
}  // namespace corvanta::testing
