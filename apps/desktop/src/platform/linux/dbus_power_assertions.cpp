/*
 * Turns keep-awake requests into D-Bus inhibitions and gives the caller a numeric id for each one
 * granted. A create call picks a service by kind, sends an asynchronous Inhibit and returns; the
 * reply callback files the descriptor or cookie in a map and passes the new id to done. Releasing
 * an id, or destroying the object, looks at the filed record to decide how to end the inhibition.
 * Pending calls hold a weak reference, so they do not keep the object alive. The map and the id
 * counter have no lock, so calls and replies must share one thread.
 */
#include <map>
#include <memory>
#include <utility>

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include "platform/linux/desktop.h"

namespace corvanta::platform {

namespace {

// A service that stays silent for 5 seconds makes the finish function return null, and done then
// receives nullopt.
constexpr int kCallTimeoutMs = 5'000;

using Done = std::function<void(std::optional<PowerAssertionId>)>;

class DbusPowerAssertions final : public PowerAssertions,
                                  public std::enable_shared_from_this<DbusPowerAssertions> {
 public:
  DbusPowerAssertions(GDBusConnection* system, GDBusConnection* session)
      : system_(system != nullptr ? G_DBUS_CONNECTION(g_object_ref(system)) : nullptr),
        session_(session != nullptr ? G_DBUS_CONNECTION(g_object_ref(session)) : nullptr) {}

  // The held inhibitions go first because drop still needs session_ to send UnInhibit.
  ~DbusPowerAssertions() override {
    for (auto& [id, held] : held_) drop(held);
    if (system_ != nullptr) g_object_unref(system_);
    if (session_ != nullptr) g_object_unref(session_);
  }

  void create(PowerAssertion kind, const PowerAssertionRequest& request, Done done) override {
    if (kind == PowerAssertion::prevent_idle_display_sleep) {
      inhibit_screen_saver(request, std::move(done));
    } else {
      inhibit_idle(request, std::move(done));
    }
  }

  void release(PowerAssertionId id) override {
    const auto found = held_.find(id);
    if (found == held_.end()) return;
    drop(found->second);
    held_.erase(found);
  }

 private:
  // A logind inhibitor lasts as long as its descriptor; a screen-saver inhibition until its cookie is
  // handed back.
  struct Held {
    // -1 means no descriptor. Since 0 is a valid descriptor, drop tests for >= 0 and treats a
    // negative value as a cookie record.
    int fd = -1;
    guint32 cookie = 0;
  };

  // Travels through the C callback as user data, and is freed there by a unique_ptr on each return
  // path.
  struct Call {
    std::weak_ptr<DbusPowerAssertions> owner;
    Done done;
  };

  // Closing the descriptor is enough for logind. The other branch can use session_ without a null
  // check, because a cookie record comes only from a successful call on that connection. UnInhibit
  // is sent without a callback, so its outcome is not observed.
  void drop(const Held& held) {
    if (held.fd >= 0) {
      ::close(held.fd);
      return;
    }
    g_dbus_connection_call(session_, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                           "org.freedesktop.ScreenSaver", "UnInhibit", g_variant_new("(u)", held.cookie), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr, nullptr);
  }

  // Ids start at 1 and count up, so a released id is not handed out again and a second release of
  // it finds nothing.
  PowerAssertionId keep(Held held) {
    const PowerAssertionId id = next_id_++;
    held_.emplace(id, held);
    return id;
  }

  void inhibit_screen_saver(const PowerAssertionRequest& request, Done done) {
    if (session_ == nullptr) {
      done(std::nullopt);
      return;
    }
    g_dbus_connection_call(
        session_, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
        "Inhibit", g_variant_new("(ss)", request.app_id.c_str(), request.reason.c_str()), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Call> call(static_cast<Call*>(data));
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          if (reply == nullptr) {
            call->done(std::nullopt);
            return;
          }
          Held held;
          g_variant_get(reply, "(u)", &held.cookie);
          g_variant_unref(reply);
          auto owner = call->owner.lock();
          if (!owner) {
            call->done(std::nullopt);
            return;
          }
          call->done(owner->keep(held));
        },
        new Call{weak_from_this(), std::move(done)});
  }

  void inhibit_idle(const PowerAssertionRequest& request, Done done) {
    // Without a system bus done runs before create returns; otherwise it runs later from the
    // reply.
    if (system_ == nullptr) {
      done(std::nullopt);
      return;
    }
    g_dbus_connection_call_with_unix_fd_list(
        system_, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "idle", request.application.c_str(), request.reason.c_str(), "block"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Call> call(static_cast<Call*>(data));
          GUnixFDList* fds = nullptr;
          GVariant* reply =
              g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), &fds, result, nullptr);
          Held held;
          if (reply != nullptr) {
            gint32 index = -1;
            // The "h" value is an index into the descriptor list, not a descriptor.
            // g_unix_fd_list_get duplicates the entry, so held.fd stays open after the list is
            // released.
            g_variant_get(reply, "(h)", &index);
            g_variant_unref(reply);
            if (fds != nullptr) held.fd = g_unix_fd_list_get(fds, index, nullptr);
          }
          if (fds != nullptr) g_object_unref(fds);
          auto owner = call->owner.lock();
          if (held.fd < 0 || !owner) {
            // With the owner gone nobody could release this inhibitor, so closing the descriptor
            // ends it at once.
            if (held.fd >= 0) ::close(held.fd);
            call->done(std::nullopt);
            return;
          }
          call->done(owner->keep(held));
        },
        new Call{weak_from_this(), std::move(done)});
  }

  GDBusConnection* system_;
  GDBusConnection* session_;
  std::map<PowerAssertionId, Held> held_;
  PowerAssertionId next_id_ = 1;
};

// Returns a reference the caller must drop, or null when the bus cannot be reached; the error text
// is discarded.
GDBusConnection* bus_or_null(GBusType type) {
  GError* error = nullptr;
  GDBusConnection* connection = g_bus_get_sync(type, nullptr, &error);
  g_clear_error(&error);
  return connection;
}

}  // namespace

// The object has to live in a shared_ptr, or weak_from_this would be empty and each reply would be
// refused.
std::shared_ptr<PowerAssertions> make_dbus_power_assertions(GDBusConnection* system, GDBusConnection* session) {
  return std::make_shared<DbusPowerAssertions>(system, session);
}

std::shared_ptr<PowerAssertions> make_dbus_power_assertions() {
  GDBusConnection* system = bus_or_null(G_BUS_TYPE_SYSTEM);
  GDBusConnection* session = bus_or_null(G_BUS_TYPE_SESSION);
  auto assertions = make_dbus_power_assertions(system, session);
  // The constructor took its own references, so the two from bus_or_null are given back here.
  if (system != nullptr) g_object_unref(system);
  if (session != nullptr) g_object_unref(session);
  return assertions;
}

}  // namespace corvanta::platform
