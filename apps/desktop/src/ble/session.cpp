/*
 * Keeps the registry of links a Bluetooth session holds and takes the session down. lock_links
 * gives access to the registry, where entries are found and removed by device id together with the
 * link's Uuid, so work left over from an earlier link cannot touch a newer one to the same device.
 * close_session marks the registry closed and empties it, waits for the operation mutex, stops the
 * scan, then disconnects the drained peripherals.
 */
#include "ble/session.h"

#include "ble/messages.h"
#include "ble/timed.h"

namespace corvanta::ble {
namespace {

bool is_hex_id(const std::string& id) {
  if (id.size() != 64) return false;
  for (char c : id) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

// Disconnects every peripheral at once, each within its limit, and calls `done` when all finished.
void disconnect_all(const SessionPtr& session, std::vector<platform::PeripheralPtr> peripherals,
                    std::function<void()> done) {
  if (peripherals.empty()) {
    done();
    return;
  }
  // Holds the full count before the first call, so an early answer cannot reach zero too soon: 3
  // peripherals go 3, 2, 1, 0. Errors and timeouts count down too. A plain integer is enough
  // because the callbacks run on the session's context.
  auto remaining = std::make_shared<std::size_t>(peripherals.size());
  auto finished = std::make_shared<std::function<void()>>(std::move(done));
  for (auto& peripheral : peripherals) {
    with_timeout<Unit>(
        session->context, session->limits.disconnect,
        [peripheral](GCancellable* c, platform::BleCallback<Unit> cb) { peripheral->disconnect(c, std::move(cb)); },
        [remaining, finished](Result<Unit>) {
          if (--*remaining == 0) (*finished)();
        });
  }
}

}  // namespace

void LiveSession::set(const std::shared_ptr<OwnerSession>& session) {
  std::lock_guard<std::mutex> hold(mutex_);
  session_ = session;
}

std::shared_ptr<OwnerSession> LiveSession::get() const {
  std::lock_guard<std::mutex> hold(mutex_);
  // Null once the session is destroyed; otherwise the returned pointer keeps it alive for the
  // caller.
  return session_.lock();
}

bool device_held(const OwnerSession& session, const std::string& id) {
  auto live = session.live->get();
  if (!live) return false;
  auto registry = live->links.lock();
  return registry && !(*registry)->closed && (*registry)->links.count(id) != 0;
}

// The caller holds the registry lock for as long as it keeps the returned guard. A lock that
// cannot be had gives "busy", a closed session "cancelled".
Result<LockedRegistry> lock_links(OwnerSession& session) {
  auto guard = session.links.lock();
  if (!guard) return CommandError::busy;
  if ((*guard)->closed) return CommandError::cancelled;
  return std::move(*guard);
}

Status<> insert_link(LinkRegistry& registry, const std::string& id, const Uuid& link) {
  if (!is_hex_id(id)) return CommandError::invalid;
  if (registry.links.count(id) != 0) return CommandError::busy;
  if (registry.links.size() >= MAX_LINKS) return CommandError::busy;
  // Reserves the id before any device is known; get_link answers "ble" until a peripheral is
  // stored here.
  registry.links.emplace(id, LinkEntry{link, nullptr, TaskHandle{}, false});
  return ok_status();
}

// The pointer leads into the map, so use it only under the registry lock and before the entry is
// erased.
LinkEntry* find_link(LinkRegistry& registry, const std::string& id, const Uuid& link) {
  auto it = registry.links.find(id);
  if (it == registry.links.end() || it->second.link != link) return nullptr;
  return &it->second;
}

Result<LinkHandle> get_link(OwnerSession& session, const std::string& id, const Uuid& link) {
  auto registry = lock_links(session);
  if (!registry) return registry.error();
  LinkEntry* entry = find_link(**registry, id, link);
  if (entry == nullptr) return CommandError::cancelled;
  if (!entry->peripheral) return CommandError::ble;
  // Copies the peripheral pointer out, so the caller can use it after the registry lock is dropped
  // on return. `discovered` is a snapshot.
  return LinkHandle{entry->peripheral, entry->discovered};
}

std::optional<LinkEntry> remove_link(LinkRegistry& registry, const std::string& id, const Uuid& link) {
  auto it = registry.links.find(id);
  if (it == registry.links.end() || it->second.link != link) return std::nullopt;
  // The notification task moves out with the entry and is aborted when the caller drops the
  // result, not by the erase.
  LinkEntry entry = std::move(it->second);
  registry.links.erase(it);
  return entry;
}

Status<> check_link(LinkRegistry& registry, const std::string& id, const Uuid& link) {
  if (find_link(registry, id, link) == nullptr) return CommandError::cancelled;
  return ok_status();
}

std::vector<platform::PeripheralPtr> drain_links(LinkRegistry& registry) {
  std::vector<platform::PeripheralPtr> peripherals;
  auto links = std::move(registry.links);
  registry.links.clear();
  for (auto& [id, entry] : links) {
    entry.notification_task.reset();
    // An entry still waiting for its device has no peripheral and needs no disconnect.
    if (entry.peripheral) peripherals.push_back(std::move(entry.peripheral));
  }
  return peripherals;
}

platform::PeripheralPtr find_peripheral_by_device_id(const std::vector<platform::PeripheralPtr>& peripherals,
                                                     const std::string& id) {
  for (const auto& peripheral : peripherals) {
    if (peripheral && device_id(peripheral->identifier()) == id) return peripheral;
  }
  return nullptr;
}

void close_session(const SessionPtr& session, std::function<void()> done) {
  std::vector<platform::PeripheralPtr> peripherals;
  TaskHandle event_task;
  if (auto registry = session->links.lock()) {
    (*registry)->closed = true;
    // Moved out here and aborted below, after the registry lock is released.
    event_task = std::move((*registry)->event_task);
    peripherals = drain_links(**registry);
  }
  event_task.reset();
  // Waits for the operation in progress. Peripherals were drained beforehand, so they travel in
  // the callback.
  session->operation_mutex.acquire(
      [session, peripherals = std::move(peripherals), done = std::move(done)](AsyncMutex::Lock lock) mutable {
        // Lock can only be moved, while std::function needs a copyable callable, hence the shared
        // pointer.
        auto held = std::make_shared<AsyncMutex::Lock>(std::move(lock));
        auto finish = [session, peripherals = std::move(peripherals), held, done = std::move(done)]() mutable {
          disconnect_all(session, std::move(peripherals), [held, done = std::move(done)] {
            // Release runs the next waiter, if there is one, before `done` is called.
            held->release();
            done();
          });
        };
        if (!session->adapter) {
          finish();
          return;
        }
        auto adapter = session->adapter;
        auto shared_finish = std::make_shared<decltype(finish)>(std::move(finish));
        // The result is ignored: a failed or expired stop still goes on to the disconnects.
        with_timeout<Unit>(
            session->context, session->limits.stop_scan,
            [adapter](GCancellable* c, platform::BleCallback<Unit> cb) { adapter->stop_scan(c, std::move(cb)); },
            [shared_finish](Result<Unit>) { (*shared_finish)(); });
      });
}

}  // namespace corvanta::ble
