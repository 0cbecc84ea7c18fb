/*
 * Tests the whole application over the simulated shell: setup and its failures, the exit protocol,
 * a second launch, the command permissions and the message envelope. Each test runs a script
 * inside the event loop and judges afterwards by the exit code, the recorded shell calls and the
 * replies. Most expectations therefore come after run() has returned, and values that exist only
 * while the loop runs are copied out by the script.
 */
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/shell.h"
#include "tests/main/app_fixture.h"

namespace corvanta {
namespace {

using testing::AppFixture;
using testing::Reply;

bool contains(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST(Setup, RegistersTheStatesInOrderAndCreatesWindowMainLast) {
  AppFixture fixture;
  std::vector<std::string> registered;
  int code = fixture.run([&](AppFixture& f) {
    registered = f.app->states().registered();
    f.shell.exit(0);
  });
  EXPECT_EQ(code, 0);
  // The order matters to the failure test below, where a setup that stops halfway must leave
  // exactly the states registered before that point.
  EXPECT_EQ(registered, (std::vector<std::string>{"store", "ble", "lobby", "backend", "vault"}));
  const platform::WindowOptions* main = fixture.shell.options("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->title, "Corvanta");
  EXPECT_EQ(main->url, "corvanta://localhost/index.html");
  EXPECT_EQ(main->width, 1280);
  EXPECT_EQ(main->height, 840);
  EXPECT_EQ(main->min_width, 860);
  EXPECT_EQ(main->min_height, 620);
  EXPECT_TRUE(main->centered);
  EXPECT_FALSE(main->drag_drop);
  EXPECT_FALSE(main->background_throttling);
  EXPECT_EQ(main->background, (std::array<std::uint8_t, 4>{0xF4, 0xF7, 0xF8, 0xFF}));
  EXPECT_EQ(main->icon_size, 32);
  // 32 by 32 pixels with 4 bytes each make 4096 bytes.
  EXPECT_EQ(main->icon_rgba.size(), 4096u);
  EXPECT_TRUE(std::filesystem::exists(fixture.dir.path() / "data" / "corvanta.sqlite3"));
  auto perms = std::filesystem::status(fixture.dir.path() / "data").permissions();
  // The mask keeps only the nine permission bits, which must equal 0700: the owner may do
  // everything, group and others nothing.
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

TEST(Setup, FailuresStopStartUpWithTheirMessages) {
  struct Case {
    std::string name;
    std::function<void(AppFixture&)> provoke;
    std::string message;
    // The states expected to be registered when setup stops. A failing project leaves store, ble
    // and lobby, while a failing window comes after all five.
    std::vector<std::string> registered;
  };
  const std::vector<Case> cases{
      {"data directory is a file",
       [](AppFixture& f) { std::ofstream(f.dir.path() / "data") << "x"; },
       "Failed to setup app: Cannot open Corvanta storage",
       {}},
      {"database is not a database",
       [](AppFixture& f) {
         std::filesystem::create_directories(f.dir.path() / "data");
         std::ofstream(f.dir.path() / "data" / "corvanta.sqlite3") << std::string(4096, 'x');
       },
       "Failed to setup app: Cannot open Corvanta storage",
       {}},
      {"project configuration fails",
       [](AppFixture& f) {
         f.options.setup.load_backend = [](Runtime&) -> Result<std::shared_ptr<backend::Backend>, std::string> {
           return Err{std::string("bad project")};
         };
       },
       "Failed to setup app: Cannot initialize Corvanta services",
       {"store", "ble", "lobby"}},
      {"no home directory",
       [](AppFixture& f) {
         f.options.setup.data_dir = []() -> Result<std::filesystem::path, std::string> {
           return Err{std::string("No home directory found")};
         };
       },
       "Failed to setup app: No home directory found",
       {}},
      {"window cannot be created",
       [](AppFixture& f) { f.shell.fail_next_window("the display is gone"); },
       "Failed to setup app: the display is gone",
       {"store", "ble", "lobby", "backend", "vault"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppFixture fixture;
    // Has to come before run(), which builds the application from the options and then starts
    // setup.
    c.provoke(fixture);
    bool script_ran = false;
    int code = fixture.run([&](AppFixture&) { script_ran = true; });
    // A failed setup ends with 1, which differs from the -1 that the fixture's time limit would
    // give.
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(script_ran);
    EXPECT_EQ(fixture.reports, std::vector<std::string>{c.message});
    EXPECT_EQ(fixture.app->states().registered(), c.registered);
    EXPECT_EQ(fixture.shell.find_window("main"), nullptr);
  }
}

TEST(ExitProtocol, WithoutACloseListenerAnExitRequestClosesTheWindowAndEnds) {
  AppFixture fixture;
  int code = fixture.run([](AppFixture& f) { f.shell.request_exit(0); });
  EXPECT_EQ(code, 0);
  auto calls = fixture.shell.calls();
  EXPECT_TRUE(contains(calls, "request_close main"));
  EXPECT_EQ(fixture.shell.find_window("main"), nullptr);
  // The exit is the last recorded call, so the window was asked to close before the loop ended.
  EXPECT_EQ(calls.back(), "exit 0");
}

TEST(ExitProtocol, AListeningPageHoldsTheExitUntilItDestroysTheWindow) {
  AppFixture fixture;
  std::shared_ptr<Reply> listen, destroy;
  bool held = false;
  int code = fixture.run([&](AppFixture& f) {
    // The number 7 names the channel on which this listener's events are delivered. The reply is
    // the listener id, 1, which returns as the id in each event.
    listen = f.call("plugin:event|listen",
                    {{"event", "close-requested"}, {"target", {{"kind", "Window"}, {"label", "main"}}},
                     {"handler", {{"$channel", 7}}}});
    f.shell.request_exit(0);
    f.shell.press_close("main");
    // Read after both the exit request and the close button, because the destroy command on the
    // next line takes the window away.
    held = f.shell.find_window("main") != nullptr;
    destroy = f.call("plugin:window|destroy", Json::object());
  });
  // Nothing in the script calls exit, so the code 0 shows that destroying the window let the
  // program end.
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(held);
  ASSERT_TRUE(listen->ok);
  EXPECT_EQ(listen->text, "1");
  EXPECT_TRUE(destroy->ok);
  // One event for the exit request and one for the close button, in order.
  const std::string event = R"({"event":"close-requested","id":1,"payload":null})";
  EXPECT_EQ(fixture.delivered, (std::vector<std::pair<std::int64_t, std::string>>{{7, event}, {7, event}}));
  EXPECT_EQ(fixture.shell.find_window("main"), nullptr);
}

TEST(ExitProtocol, UnlistenLetsTheWindowCloseAgain) {
  AppFixture fixture;
  int code = fixture.run([](AppFixture& f) {
    auto listen = f.call("plugin:event|listen", {{"event", "close-requested"}, {"handler", {{"$channel", 1}}}});
    // Relies on the first listener of a fresh application getting id 1, as the test above checks.
    f.call("plugin:event|unlisten", {{"event", "close-requested"}, {"eventId", 1}});
    f.shell.press_close("main");
  });
  EXPECT_EQ(code, 0);
  // With the listener gone the close button must close the window directly, without an event on
  // channel 1.
  EXPECT_TRUE(fixture.delivered.empty());
}

TEST(ExitProtocol, AnEndedPageNoLongerHoldsTheExitAndTheStartPageLoadsAgain) {
  AppFixture fixture;
  std::shared_ptr<Reply> relisten;
  bool held_by_new_page = false;
  int code = fixture.run([&](AppFixture& f) {
    f.call("plugin:event|listen", {{"event", "close-requested"}, {"handler", {{"$channel", 3}}}});
    // Ending the page drops its listener and loads the start page again.
    f.shell.end_page("main");
    // The reloaded page listens again and holds the close button.
    relisten = f.call("plugin:event|listen", {{"event", "close-requested"}, {"handler", {{"$channel", 4}}}});
    f.shell.press_close("main");
    held_by_new_page = f.shell.find_window("main") != nullptr;
    // The second listener goes with its page too. If it stayed, the exit request below would be
    // held and the run would end at the time limit with -1.
    f.shell.end_page("main");
    f.shell.request_exit(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(held_by_new_page);
  ASSERT_TRUE(relisten->ok);
  auto calls = fixture.shell.calls();
  // One reload for each of the two ended pages.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "reload main"), 2);
  EXPECT_EQ(fixture.shell.find_window("main"), nullptr);
}

TEST(ExitProtocol, ARestartIsNotHeldBackButTheWindowStillGetsItsCloseRequest) {
  AppFixture fixture;
  int code = fixture.run([](AppFixture& f) {
    f.call("plugin:event|listen", {{"event", "close-requested"}, {"handler", {{"$channel", 2}}}});
    // The listener is still there and never destroys the window, yet the run must end with the
    // restart code. The close request is recorded all the same.
    f.shell.request_exit(platform::kRestartExitCode);
  });
  EXPECT_EQ(code, platform::kRestartExitCode);
  EXPECT_TRUE(contains(fixture.shell.calls(), "request_close main"));
}

TEST(SecondLaunch, BringsWindowMainForwardInOrderAndIgnoresItsArguments) {
  AppFixture fixture;
  fixture.run([](AppFixture& f) {
    f.shell.launch_second({"corvanta", "--anything", "file.fit"}, "/somewhere");
    f.shell.exit(0);
  });
  auto calls = fixture.shell.calls();
  auto at = std::find(calls.begin(), calls.end(), "unminimize main");
  ASSERT_NE(at, calls.end());
  // Guards the two reads past at, which need at least three recorded calls from there on.
  ASSERT_GE(calls.end() - at, 3);
  EXPECT_EQ(*(at + 1), "show main");
  EXPECT_EQ(*(at + 2), "focus main");
  EXPECT_NE(fixture.shell.find_window("main"), nullptr);
}

TEST(Capability, OnlyTheThreeFrameworkCommandsAreAllowed) {
  AppFixture fixture;
  std::vector<std::pair<std::string, std::shared_ptr<Reply>>> replies;
  fixture.run([&](AppFixture& f) {
    // The last name is an allowed command with a trailing space, so names have to match exactly.
    for (std::string command : {"plugin:window|close", "plugin:event|emit", "plugin:webview|print", "plugin:event|listen "}) {
      replies.emplace_back(command, f.call(command, {{"event", "x"}, {"handler", {{"$channel", 1}}}}));
    }
    replies.emplace_back("plugin:event|listen", f.call("plugin:event|listen", {{"event", "x"}, {"handler", {{"$channel", 1}}}}));
    // The replies may come after the script has returned, so the loop is kept alive until all five
    // have arrived.
    f.when_answered([&f] { f.shell.exit(0); });
  });
  // Stops before the last entry, which is the one permitted command. The rejection text is a JSON
  // string, hence dump_json around the expected message.
  for (std::size_t i = 0; i + 1 < replies.size(); ++i) {
    SCOPED_TRACE(replies[i].first);
    EXPECT_FALSE(replies[i].second->ok);
    EXPECT_EQ(replies[i].second->text, dump_json(Json("Command " + replies[i].first + " not allowed by ACL")));
  }
  EXPECT_TRUE(replies.back().second->ok);
}

TEST(Ipc, PageMessagesAreAnsweredInAnEnvelope) {
  AppFixture fixture;
  std::vector<std::string> answers(5);
  std::size_t unanswered = answers.size();
  const int status = fixture.run([&](AppFixture& f) {
    auto record = [&](std::size_t i) {
      // The index is copied because the parameter of record is gone by the time the answer
      // arrives.
      return [&, i](std::string text) {
        answers[i] = std::move(text);
        // Whichever answer comes last ends the loop, so their order does not matter. If one is
        // missing, the time limit ends the run with -1 and the assertion below prints how many
        // were open.
        if (--unanswered == 0) f.shell.exit(0);
      };
    };
    f.shell.post_message("main", R"({"cmd":"desktop_platform","args":{}})", record(0));
    f.shell.post_message("main", R"({"cmd":"nope_command","args":{}})", record(1));
    f.shell.post_message("main", R"({"cmd":"keep_awake","args":[1,2,3]})", record(2));
    f.shell.post_message("main", R"({"cmd":"keep_awake","args":{"active":"yes","active":true}})", record(3));
    f.shell.post_message("main", "not json", record(4));
  });
  ASSERT_EQ(status, 0) << unanswered << " messages were not answered";
  EXPECT_EQ(answers[0], R"({"ok":"macos"})");
  EXPECT_EQ(answers[1], R"({"err":"Command nope_command not found"})");
  // An array as args is taken as a bytes payload, which this command rejects with a message of its
  // own.
  EXPECT_NE(answers[2].find("bytes payload"), std::string::npos);
  // The key active occurs twice, and such a message is refused as a whole instead of one of the
  // values winning. Text that is not JSON gets the same answer.
  EXPECT_EQ(answers[3], R"({"err":"invalid IPC message"})");
  EXPECT_EQ(answers[4], R"({"err":"invalid IPC message"})");
}

}  // namespace
}  // namespace corvanta
