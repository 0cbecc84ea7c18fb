#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>

#include "ble/limits.h"
#include "common/async_mutex.h"
#include "common/channel.h"
#include "common/poison_lock.h"
#include "common/result.h"
#include "common/uuid.h"
#include "platform/ble_central.h"

namespace corvanta::ble {

// A background task that can be stopped from outside.
class Task {
 public:
  virtual ~Task() = default;
  virtual void abort() = 0;
};

// Owns a running task: dropping the handle aborts it.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<Task> task) : task_(std::move(task)) {}
  TaskHandle(TaskHandle&& other) noexcept : task_(std::move(other.task_)) {}
  TaskHandle& operator=(TaskHandle&& other) noexcept {
    if (this != &other) {
      reset();
      task_ = std::move(other.task_);
    }
    return *this;
  }
  ~TaskHandle() { reset(); }
  explicit operator bool() const noexcept { return task_ != nullptr; }
  void reset() {
    if (auto task = std::move(task_)) task->abort();
  }

 private:
  std::shared_ptr<Task> task_;
};

struct LinkEntry {
  Uuid link;
  platform::PeripheralPtr peripheral;  // set once connect found the device
  TaskHandle notification_task;
  bool discovered = false;             // services discovered on this link
};

struct ActiveScan {
  Uuid scan;
  Uuid service;
};

struct LinkRegistry {
  std::map<std::string, LinkEntry> links;
  std::optional<ActiveScan> scan;
  TaskHandle event_task;
  bool closed = false;
};

using RegistryMutex = PoisonableMutex<LinkRegistry>;
using LockedRegistry = RegistryMutex::Guard;

struct OwnerSession;

// The session that owns Bluetooth now, shared by every session of one service, so that work finishing
// after its own session ended sees the links and scan that are live. Thread-safe.
class LiveSession {
 public:
  void set(const std::shared_ptr<OwnerSession>& session);
  std::shared_ptr<OwnerSession> get() const;

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<OwnerSession> session_;
};

using LiveSessionPtr = std::shared_ptr<LiveSession>;

struct OwnerSession {
  OwnerSession(Uuid owner, std::string_view status, ChannelPtr events, platform::AdapterPtr adapter,
               GMainContext* context, const BleTimeLimits& limits, LiveSessionPtr live)
      : owner(owner), status(status), events(std::move(events)), adapter(std::move(adapter)),
        context(context), limits(limits), live(std::move(live)) {}

  const Uuid owner;
  RegistryMutex links;
  AsyncMutex operation_mutex;
  const std::string_view status;
  const ChannelPtr events;
  const platform::AdapterPtr adapter;
  GMainContext* const context;
  const BleTimeLimits limits;
  const LiveSessionPtr live;
};

using SessionPtr = std::shared_ptr<OwnerSession>;

struct LinkHandle {
  platform::PeripheralPtr peripheral;
  bool discovered = false;
};

Result<LockedRegistry> lock_links(OwnerSession& session);
Status<> insert_link(LinkRegistry& registry, const std::string& id, const Uuid& link);
Result<LinkHandle> get_link(OwnerSession& session, const std::string& id, const Uuid& link);
std::optional<LinkEntry> remove_link(LinkRegistry& registry, const std::string& id, const Uuid& link);
Status<> check_link(LinkRegistry& registry, const std::string& id, const Uuid& link);
// The entry for `id` when it carries `link`.
LinkEntry* find_link(LinkRegistry& registry, const std::string& id, const Uuid& link);
std::vector<platform::PeripheralPtr> drain_links(LinkRegistry& registry);
// Whether a link of the live session, whichever owner holds it, carries the device `id` now.
bool device_held(const OwnerSession& session, const std::string& id);
platform::PeripheralPtr find_peripheral_by_device_id(const std::vector<platform::PeripheralPtr>& peripherals,
                                                     const std::string& id);

// Tears the session down; `done` runs once every step has finished. Never fails.
void close_session(const SessionPtr& session, std::function<void()> done);

}  // namespace corvanta::ble
