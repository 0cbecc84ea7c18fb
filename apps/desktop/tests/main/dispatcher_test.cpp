/*
 * Drives the command dispatcher in two ways: through AppFixture, which plays a batch of calls
 * against a running app, and directly through app::Dispatcher::invoke with hand-built States. The
 * batch tests are table driven: cases become pairs of command and arguments, run_calls plays them,
 * and replies are matched to cases by index, so both orders must stay aligned. Reply texts are
 * JSON, which is why expected messages pass through dump_json. The direct tests cover what the
 * batches do not show: which thread answers, and who answers when a name is unknown.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "main/command_names.h"
#include "main/dispatcher.h"
#include "platform/sim/keychain_memory.h"
#include "tests/main/app_fixture.h"

namespace corvanta {
namespace {

using testing::AppFixture;
using testing::Reply;

// Builds the reply expected when a required key is absent. Dumping the message as a Json string
// adds the surrounding quotes and escapes, so the result compares directly with Reply::text. The
// command name appears twice and the key twice, as in "invalid args `path` for command `save_fit`:
// command save_fit missing required key path".
std::string missing(const std::string& command, const std::string& key) {
  return dump_json(Json("invalid args `" + key + "` for command `" + command + "`: command " + command +
                        " missing required key " + key));
}

// Runs `calls` against the app and returns their replies in order.
std::vector<Reply> run_calls(const std::vector<std::pair<std::string, Json>>& calls) {
  AppFixture fixture;
  // Holds pointers rather than replies because a task command may fill its reply after f.call has
  // returned; they are read only once run is over.
  std::vector<std::shared_ptr<Reply>> slots;
  fixture.run([&](AppFixture& f) {
    for (const auto& [command, args] : calls) slots.push_back(f.call(command, args));
    // Leaves from the when_answered callback and not straight after the calls, since an immediate
    // exit could come before the worker has answered.
    f.when_answered([&f] { f.shell.exit(0); });
  });
  std::vector<Reply> replies;
  // Copies in call order, so replies[i] belongs to calls[i] whatever order the answers arrived in.
  for (const auto& slot : slots) replies.push_back(*slot);
  return replies;
}

// Passes an empty object to each command, so decoding stops at the first required key and
// first_key pins the decoding order. `save_backup_fit` also needs body and digest, yet must name
// only id here.
TEST(Dispatcher, EveryNameAgainstEmptyArgumentsFailsOnItsFirstKeyOrAnswers) {
  struct Case {
    std::string command;
    std::string first_key;  // empty: the call decodes and its body answers
  };
  const std::vector<Case> cases{
      {"import_training", ""},   {"save_calendar", "calendar"}, {"save_backup_fit", "id"}, {"save_fit", "path"},
      {"keep_awake", "active"},  {"privacy_settings", "device"}, {"open_link", "url"},     {"confirm_action", "title"},
      {"desktop_platform", ""},  {"secret_remove", "key"},       {"secret_write", "key"},  {"share_invitation", "message"},
      {"secret_read", "key"},    {"provider_sign_in", "id"},     {"lobby_close", "id"},    {"lobby_send", "id"},
      {"lobby_open", "id"},      {"ble_operation", "owner"},     {"ble_open", "owner"},    {"cancel_call", "id"},
      {"rider_call", "id"},      {"local_store", "request"},
  };
  // Stops the test when a command is added without a row. Only the counts are compared, so each
  // command must be listed exactly once for this to mean full coverage.
  ASSERT_EQ(cases.size(), app::kCommandCount);
  std::vector<std::pair<std::string, Json>> calls;
  for (const Case& c : cases) calls.emplace_back(c.command, Json::object());
  std::vector<Reply> replies = run_calls(calls);
  ASSERT_EQ(replies.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].command);
    // Checked before the contents, so a call that got no reply is reported as such and not as a
    // wrong text.
    ASSERT_TRUE(replies[i].answered);
    // This command has an empty first_key too, so it must be picked out before the branch that
    // expects null.
    if (cases[i].command == "desktop_platform") {
      EXPECT_TRUE(replies[i].ok);
      EXPECT_EQ(replies[i].text, "\"macos\"");
    } else if (cases[i].first_key.empty()) {
      // The import dialog is dismissed (nothing is scripted), which answers null.
      EXPECT_TRUE(replies[i].ok);
      EXPECT_EQ(replies[i].text, "null");
    } else {
      EXPECT_FALSE(replies[i].ok);
      EXPECT_EQ(replies[i].text, missing(cases[i].command, cases[i].first_key));
    }
  }
}

// The names are near misses: changed case, added spaces, a hyphen, a cut or extra character, a
// trailing newline. `save_fi` and `ble_ope` are prefixes of real commands, so a prefix match would
// wrongly accept them.
TEST(Dispatcher, NamesMatchByteForByteOnly) {
  const std::vector<std::string> refused{"Desktop_platform", "desktop_platform ", " desktop_platform", "desktop_platfor",
                                         "desktop_platformx", "DESKTOP_PLATFORM", "save_fi",  "ble_ope",
                                         "",                  "x",                 "desktop-platform", "local_store\n",
                                         "privacy_settings_"};
  std::vector<std::pair<std::string, Json>> calls;
  for (const std::string& name : refused) calls.emplace_back(name, Json::object());
  std::vector<Reply> replies = run_calls(calls);
  for (std::size_t i = 0; i < refused.size(); ++i) {
    SCOPED_TRACE(refused[i]);
    EXPECT_FALSE(replies[i].ok);
    // The refused name is echoed as it came in; dump_json escapes it, so the newline in the
    // `local_store` variant appears as an escape sequence.
    EXPECT_EQ(replies[i].text, dump_json(Json("Command " + refused[i] + " not found")));
  }
  // Round trip over the ids 0 to kCommandCount - 1. It relies on consecutive enum values starting
  // at zero, and it fails if two ids share a name, because match_command can return only one of
  // them.
  for (std::size_t i = 0; i < app::kCommandCount; ++i) {
    auto id = static_cast<app::CommandId>(i);
    EXPECT_EQ(app::match_command(app::command_name(id)), id);
  }
}

TEST(Dispatcher, DecodesArgumentsByKeyWithTheFrameworkTexts) {
  struct Case {
    std::string command;
    Json args;
    // "decoded": the body ran (no "invalid args" rejection); "args KEY": rejected for KEY, reason
    // free; anything else: the exact JSON text of the answer.
    std::string expected;
  };
  // One value in the spellings the decoder takes: hyphenated, in braces, with the `urn:uuid:`
  // prefix, and as 32 upper-case digits without hyphens.
  const std::string uuid = "67e55044-10b1-426f-9247-bb680e5fe0c8";
  // Counterpart of missing() for keys that are present but hold an unusable value; the caller
  // supplies the reason.
  auto invalid = [](const std::string& key, const std::string& command, const std::string& reason) {
    return dump_json(Json("invalid args `" + key + "` for command `" + command + "`: " + reason));
  };
  // A row that aims at a later key must give valid earlier ones, since the first bad key ends
  // decoding. An id that is not a UUID is refused during decoding for `save_backup_fit`, while
  // `rider_call` decodes it and answers "invalid" itself, without the "invalid args" prefix. For
  // `confirm_action`, a cancel that is absent or null passes and the number 5 does not, so the key
  // is optional but still typed.
  const std::vector<Case> cases{
      {"desktop_platform", {{"anything", 1}}, "\"macos\""},
      {"keep_awake", {{"active", "true"}}, invalid("active", "keep_awake", "invalid type: string \"true\", expected a boolean")},
      {"keep_awake", {{"active", false}}, "null"},
      {"save_backup_fit", {{"id", "not-a-uuid"}, {"body", ""}, {"digest", ""}}, "args id"},
      {"save_backup_fit", {{"id", uuid}}, missing("save_backup_fit", "body")},
      {"save_backup_fit", {{"id", uuid}, {"body", "AA=="}}, missing("save_backup_fit", "digest")},
      {"save_backup_fit", {{"id", "{" + uuid + "}"}, {"body", ""}, {"digest", ""}}, "decoded"},
      {"save_backup_fit", {{"id", "urn:uuid:" + uuid}, {"body", ""}, {"digest", ""}}, "decoded"},
      {"save_backup_fit", {{"id", "67E5504410B1426F9247BB680E5FE0C8"}, {"body", ""}, {"digest", ""}}, "decoded"},
      {"ble_open", {{"owner", "urn:uuid:" + uuid}, {"events", {{"$channel", 3}}}}, "null"},
      {"ble_open", {{"owner", uuid}, {"events", 3}}, "args events"},
      {"ble_operation", {{"owner", uuid}, {"request", "scan"}}, invalid("request", "ble_operation", "invalid type: string \"scan\", expected internally tagged enum Operation")},
      {"rider_call", {{"id", "not-a-uuid"}, {"request", {{"method", "GET"}, {"path", "/rest/v1/rides"}, {"query", ""}, {"headers", Json::object()}}}}, "\"invalid\""},
      {"rider_call", {{"id", uuid}, {"request", Json::object()}}, "args request"},
      {"confirm_action", {{"title", "t"}, {"message", "m"}, {"accept", "a"}}, "decoded"},
      {"confirm_action", {{"title", "t"}, {"message", "m"}, {"accept", "a"}, {"cancel", nullptr}}, "decoded"},
      {"confirm_action", {{"title", "t"}, {"message", "m"}, {"accept", "a"}, {"cancel", 5}}, invalid("cancel", "confirm_action", "invalid type: integer `5`, expected a string or null")},
      {"confirm_action", {{"title", 1.5}}, invalid("title", "confirm_action", "invalid type: floating point `1.5`, expected a string")},
      {"privacy_settings", {{"device", "bluetooth"}}, "null"},
      {"privacy_settings", {{"device", {{"microphone", nullptr}}}}, "null"},
      {"privacy_settings", {{"device", "camera"}}, "args device"},
      {"privacy_settings", {{"device", {{"bluetooth", 1}}}}, "args device"},
      {"lobby_open", {{"id", uuid}, {"events", {{"$channel", -1}}}}, "args events"},
      {"lobby_send", {{"id", uuid}, {"data", "{}"}}, "decoded"},
      {"lobby_send", {{"id", uuid}}, missing("lobby_send", "data")},
      {"local_store", {{"request", {{"op", "exists"}, {"path", ""}}}}, "decoded"},
      {"local_store", {{"request", {{"op", "teleport"}, {"path", ""}}}}, "args request"},
      {"open_link", {{"url", nullptr}}, invalid("url", "open_link", "invalid type: null, expected a string")},
      {"open_link", {{"url", "https://example.com/"}}, "\"invalid\""},
  };
  std::vector<std::pair<std::string, Json>> calls;
  for (const Case& c : cases) calls.emplace_back(c.command, c.args);
  std::vector<Reply> replies = run_calls(calls);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.command + " " + dump_json(c.args));
    ASSERT_TRUE(replies[i].answered);
    const std::string& text = replies[i].text;
    // rfind with position 0 is a prefix test, and the prefix includes the opening JSON quote. The
    // body may still answer with an error of its own; only a refusal of the arguments fails the
    // row.
    if (c.expected == "decoded") {
      EXPECT_NE(text.rfind("\"invalid args", 0), 0u) << text;
    } else if (c.expected.rfind("args ", 0) == 0) {
      // Drops the five characters of "args ", so "args id" leaves "id".
      std::string key = c.expected.substr(5);
      EXPECT_FALSE(replies[i].ok);
      // Compares up to and including the colon and space; the reason that follows is left open.
      EXPECT_EQ(text.rfind("\"invalid args `" + key + "` for command `" + c.command + "`: ", 0), 0u) << text;
    } else {
      EXPECT_EQ(text, c.expected);
    }
  }
}

// A bytes payload has no keys, so `keep_awake` fails when it asks for `active`, while
// `desktop_platform` reads no argument and answers as usual.
TEST(Dispatcher, BytesPayloadIsRefusedPerKey) {
  AppFixture fixture;
  std::shared_ptr<Reply> raw, platform;
  fixture.run([&](AppFixture& f) {
    raw = f.call_raw("keep_awake");
    platform = f.call_raw("desktop_platform");
    f.when_answered([&f] { f.shell.exit(0); });
  });
  EXPECT_EQ(raw->text, dump_json(Json("invalid args `active` for command `keep_awake`: command keep_awake expected a "
                                      "value for key active but the IPC call used a bytes payload")));
  EXPECT_EQ(platform->text, "\"macos\"");
}

// Sync commands answer before the dispatcher returns, on the calling thread; task commands answer
// later, from the worker.
TEST(Dispatcher, SyncCommandsAnswerInlineAndTasksOnTheWorker) {
  // Declaration order matters: locals are destroyed in reverse, so the states go before the
  // runtime they were built on, and the directory that holds the store goes last.
  testing::TempDir dir;
  std::unique_ptr<Runtime> runtime = Runtime::start();
  app::States states;
  auto store = store::open_store(dir.path(), *runtime);
  ASSERT_TRUE(store.ok());
  states.add(store.value());
  states.add(ble::make_ble(*runtime, nullptr));
  states.add(lobby::make_lobby(*runtime));
  auto backend = backend::load_project_config(*runtime);
  ASSERT_TRUE(backend.ok()) << backend.error();
  states.add(backend.value());
  states.add(vault::make_vault(*runtime, std::make_shared<platform::MemoryKeychain>()));
  shell::Desktop desktop;
  app::Dispatcher dispatcher(states, desktop, *runtime, {});

  // Written from the test thread and from the worker, so `mutex` guards `answers`; `changed` wakes
  // the wait at the end. Entries are kept in order of arrival.
  struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, std::thread::id>> answers;
  } seen;
  // The name is captured by value because a task answers after its loop iteration has ended.
  // `seen` is captured by reference, so the test waits for the last answer before it returns.
  // Success flag and text are dropped: only who answered, and on which thread, counts here.
  auto resolver_for = [&seen](std::string name) {
    return Resolver(
        [&seen, name](bool, std::string) {
          std::lock_guard<std::mutex> hold(seen.mutex);
          seen.answers.emplace_back(name, std::this_thread::get_id());
          seen.changed.notify_all();
        },
        CommandError::busy);
  };
  // The id "x" will do, because an error answered inline counts as much as a success.
  const std::vector<std::pair<std::string, Json>> sync{
      {"desktop_platform", Json::object()}, {"lobby_open", {{"id", "x"}, {"events", {{"$channel", 1}}}}},
      {"lobby_send", {{"id", "x"}, {"data", ""}}}, {"lobby_close", {{"id", "x"}}}, {"cancel_call", {{"id", "x"}}}};
  for (const auto& [name, args] : sync) {
    Resolver resolver = resolver_for(name);
    app::Payload payload{args, false};
    ASSERT_TRUE(dispatcher.invoke(name, payload, platform::WindowRef(), resolver));
    // Taken after invoke and released at the end of each iteration. The answer callback locks the
    // same non-recursive mutex on this thread, so holding it across invoke would deadlock.
    std::lock_guard<std::mutex> hold(seen.mutex);
    ASSERT_FALSE(seen.answers.empty()) << name << " did not answer inline";
    EXPECT_EQ(seen.answers.back().first, name);
    EXPECT_EQ(seen.answers.back().second, std::this_thread::get_id());
  }

  // Hold the worker so that task commands cannot answer before invoke returns. Their arguments are
  // missing, so they answer from the worker without reaching a platform service.
  std::mutex gate;
  // Must be locked before the spawn, or the closure could pass through at once. The count check
  // below depends on later work queueing behind this blocked closure.
  gate.lock();
  runtime->spawn([&gate] { std::lock_guard<std::mutex> wait(gate); });
  const std::vector<std::string> tasks{"save_calendar", "keep_awake", "local_store"};
  for (const std::string& name : tasks) {
    Resolver resolver = resolver_for(name);
    ASSERT_TRUE(dispatcher.invoke(name, app::Payload{}, platform::WindowRef(), resolver));
  }
  {
    // No task has answered yet, so only the 5 sync answers are there. The braces release the lock
    // before the gate opens, so that the worker can record its answers.
    std::lock_guard<std::mutex> hold(seen.mutex);
    EXPECT_EQ(seen.answers.size(), sync.size());
  }
  gate.unlock();
  std::unique_lock<std::mutex> hold(seen.mutex);
  // The predicate is tested before sleeping, so answers that arrive between the unlock and this
  // wait are not missed.
  ASSERT_TRUE(seen.changed.wait_for(hold, std::chrono::seconds(5),
                                    [&] { return seen.answers.size() == sync.size() + tasks.size(); }));
  // The sync answers were recorded first, so the entries from index 5 on belong to the 3 tasks.
  for (std::size_t i = sync.size(); i < seen.answers.size(); ++i) {
    EXPECT_NE(seen.answers[i].second, std::this_thread::get_id()) << seen.answers[i].first;
  }
}

// A false return means the resolver was left untouched, and the caller owes the answer, given here
// through reject_text.
TEST(Dispatcher, UnknownNamesLeaveTheResolverToTheCaller) {
  std::unique_ptr<Runtime> runtime = Runtime::start();
  app::States states;
  shell::Desktop desktop;
  app::Dispatcher dispatcher(states, desktop, *runtime, {});
  int answers = 0;
  {
    // The inner scope destroys the resolver before `answers` is read, so a second answer sent on
    // destruction would show up as 2.
    Resolver resolver([&answers](bool, std::string) { ++answers; }, CommandError::busy);
    EXPECT_FALSE(dispatcher.invoke("nope_nope", app::Payload{}, platform::WindowRef(), resolver));
    EXPECT_FALSE(resolver.answered());
    resolver.reject_text("Command nope_nope not found");
  }
  EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace corvanta
