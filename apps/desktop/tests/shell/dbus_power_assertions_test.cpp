/*
 * Runs KeepAwake over real D-Bus connections, against mock screen saver and logind services on a
 * private bus. The fixture starts the screen saver mock before each test; a test that needs logind
 * starts that mock itself. Requests go in through the slot, and the outcome is read back from the
 * services: logind lists its inhibitors and the screen saver mock replays the calls it received.
 * Together the tests pin down that both inhibitors are held or neither is.
 */
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/desktop.h"
#include "private_bus.h"
#include "shell/keep_awake.h"

namespace corvanta::shell {
namespace {

using testing::PrivateBus;
using testing::wait_until;

constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kMock = "org.freedesktop.DBus.Mock";

class DbusKeepAwake : public ::testing::Test {
 protected:
  // The call counts in the tests rely on a new fixture, with its own bus member, being built for
  // each test.
  void SetUp() override {
    ASSERT_NE(bus.connection(), nullptr);
    ASSERT_TRUE(bus.start_mock({kScreenSaver, kScreenSaverPath, kScreenSaver}, kScreenSaver));
    // Teaches the mock two methods, given as name, input types, output types and body. Inhibit
    // takes two strings and returns the uint32 7, the number the tests later expect to see handed
    // to UnInhibit.
    GVariant* added = bus.call(kScreenSaver, kScreenSaverPath, kMock, "AddMethods",
                               g_variant_new_parsed("(%s, [('Inhibit', 'ss', 'u', 'ret = 7'),"
                                                    " ('UnInhibit', 'u', '', '')])",
                                                    kScreenSaver));
    ASSERT_NE(added, nullptr);
    g_variant_unref(added);
  }

  std::vector<std::tuple<std::string, std::string, std::string, std::string>> inhibitors() {
    std::vector<std::tuple<std::string, std::string, std::string, std::string>> found;
    GVariant* reply = bus.call("org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "ListInhibitors", nullptr);
    if (reply == nullptr) return found;
    GVariantIter* iter = nullptr;
    const gchar *what, *who, *why, *mode;
    guint32 uid, pid;
    g_variant_get(reply, "(a(ssssuu))", &iter);
    // The &s formats lend pointers into the reply, so the strings are copied into the tuple before
    // the reply is released. The uid and pid must be read to match the signature but are dropped,
    // as they vary from run to run.
    while (g_variant_iter_next(iter, "(&s&s&s&suu)", &what, &who, &why, &mode, &uid, &pid)) {
      found.emplace_back(what, who, why, mode);
    }
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return found;
  }

  // The screen saver's recorded calls as "Method(args)" texts.
  std::vector<std::string> screen_saver_calls() {
    std::vector<std::string> calls;
    GVariant* reply = bus.call(kScreenSaver, kScreenSaverPath, kMock, "GetCalls", nullptr);
    if (reply == nullptr) return calls;
    GVariantIter* iter = nullptr;
    guint64 stamp;
    const gchar* method;
    GVariant* arguments;
    g_variant_get(reply, "(a(tsav))", &iter);
    // Here @av hands out a new reference in each round, which the loop must release, while &s only
    // borrows the method name.
    while (g_variant_iter_next(iter, "(t&s@av)", &stamp, &method, &arguments)) {
      gchar* text = g_variant_print(arguments, FALSE);
      calls.push_back(std::string(method) + text);
      g_free(text);
      g_variant_unref(arguments);
    }
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return calls;
  }

  // Turns the callback into a return value by waiting until it has run; nullopt means success. A
  // missing answer would also leave nullopt, so the expectation on the wait is what tells the two
  // apart.
  std::optional<CommandError> request(KeepAwake& slot, bool active) {
    bool answered = false;
    std::optional<CommandError> error;
    slot.request(active, [&](Status<> outcome) {
      answered = true;
      if (!outcome) error = outcome.error();
    });
    EXPECT_TRUE(wait_until([&] { return answered; }));
    return error;
  }

  PrivateBus bus;
};

TEST_F(DbusKeepAwake, HoldsBothInhibitorsAndLeavesNoneAfterRelease) {
  ASSERT_TRUE(bus.start_mock({"--template", "logind"}, "org.freedesktop.login1"));
  auto slot = KeepAwake::make(platform::make_dbus_power_assertions(bus.connection(), bus.connection()));

  EXPECT_EQ(request(*slot, true), std::nullopt);
  EXPECT_EQ(inhibitors(), (std::vector{std::tuple<std::string, std::string, std::string, std::string>{
                              "idle", "Corvanta", "Corvanta ride", "block"}}));
  // Each argument is a variant, hence the angle brackets in the printed text.
  EXPECT_EQ(screen_saver_calls(), std::vector<std::string>{"Inhibit[<'com.corvanta.desktop'>, <'Corvanta ride'>]"});

  // A second "on" must not add another inhibitor. The count of two calls further down, one Inhibit
  // and one UnInhibit, shows the same for the screen saver.
  EXPECT_EQ(request(*slot, true), std::nullopt);
  EXPECT_EQ(inhibitors().size(), 1u);

  EXPECT_EQ(request(*slot, false), std::nullopt);
  // Polled, since the services may still show the old state when the slot has already answered.
  EXPECT_TRUE(wait_until([&] { return inhibitors().empty(); }));
  EXPECT_TRUE(wait_until([&] { return screen_saver_calls().size() == 2; }));
  EXPECT_EQ(screen_saver_calls().back(), "UnInhibit[<uint32 7>]");
}

TEST_F(DbusKeepAwake, RefusedIdleInhibitorReleasesTheScreenSaver) {
  // No logind on this bus: the second assertion is refused.
  auto slot = KeepAwake::make(platform::make_dbus_power_assertions(bus.connection(), bus.connection()));
  // The screen saver has granted its inhibitor by the time logind is found missing, so the slot
  // must undo that grant and report busy rather than stay half held.
  EXPECT_EQ(request(*slot, true), CommandError::busy);
  EXPECT_FALSE(slot->held());
  EXPECT_TRUE(wait_until([&] { return screen_saver_calls().size() == 2; }));
  EXPECT_EQ(screen_saver_calls().back(), "UnInhibit[<uint32 7>]");
}

TEST_F(DbusKeepAwake, MissingBusRefuses) {
  // Only the first connection is null. The screen saver is still reached through the second, so
  // its two calls are the inhibit and the release that follows the refusal.
  auto slot = KeepAwake::make(platform::make_dbus_power_assertions(nullptr, bus.connection()));
  EXPECT_EQ(request(*slot, true), CommandError::busy);
  EXPECT_TRUE(wait_until([&] { return screen_saver_calls().size() == 2; }));
}

}  // namespace
}  // namespace corvanta::shell
