/*
 * Runs a throwaway message bus with mock services as child processes, so a test talks to a bus of
 * its own. The constructor brings the daemon up and opens one client connection, which later calls
 * share. Starting a mock spawns a child and then polls the bus until the service has claimed its
 * name. The destructor unwinds in order: children, connection, daemon.
 */
#pragma once

#include <string>
#include <vector>

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>

#include "wait.h"

namespace corvanta::shell::testing {

// A private D-Bus daemon for one test, with python3-dbusmock services started on it.
class PrivateBus {
 public:
  PrivateBus() : bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) {
    // Besides starting the daemon, this sets DBUS_SESSION_BUS_ADDRESS in the environment, which is
    // how a child run with --session finds this bus.
    g_test_dbus_up(bus_);
    connection_ = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
  }
  ~PrivateBus() {
    // The children were spawned with DO_NOT_REAP_CHILD, so each one must be waited for here or it
    // would stay a zombie.
    for (GPid pid : mocks_) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
      g_spawn_close_pid(pid);
    }
    if (connection_ != nullptr) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  GDBusConnection* connection() const { return connection_; }

  // Starts `python3 -m dbusmock --session <arguments>` and waits until it owns `name`.
  bool start_mock(const std::vector<std::string>& arguments, const std::string& name) {
    std::vector<std::string> words = {"/usr/bin/python3", "-m", "dbusmock", "--session"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of words, so words must not change between here and
    // the spawn.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    GPid pid = 0;
    if (!g_spawn_async(nullptr, argv.data(), nullptr,
                       static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL),
                       nullptr, nullptr, &pid, nullptr)) {
      return false;
    }
    // Recorded before the wait, so the destructor stops the child even when its name never appears
    // in time.
    mocks_.push_back(pid);
    return wait_until([&] { return has_owner(name); });
  }

  // Calls a method and returns its reply (nullptr on error).
  GVariant* call(const char* name, const char* path, const char* interface, const char* method,
                 GVariant* parameters) {
    // The reply belongs to the caller, who must unref it; a call gives up after 5 seconds.
    return g_dbus_connection_call_sync(connection_, name, path, interface, method, parameters, nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, 5'000, nullptr, nullptr);
  }

 private:
  bool has_owner(const std::string& name) {
    GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                           g_variant_new("(s)", name.c_str()));
    if (reply == nullptr) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
  }

  GTestDBus* bus_;
  GDBusConnection* connection_ = nullptr;
  std::vector<GPid> mocks_;
};

}  // namespace corvanta::shell::testing
