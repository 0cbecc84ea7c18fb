#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "common/bytes.h"
#include "common/result.h"
#include "common/uuid.h"

namespace corvanta::platform {

// Bluetooth LE central. Every call is made on one GMainContext (the caller's thread-default context)
// and completes there through its callback, later, never inline. A call may ignore its cancellable;
// callers bound every call themselves.

enum class BleErrorKind { permission_denied, other };

struct BleError {
  BleErrorKind kind = BleErrorKind::other;
  std::string message;
};

template <class T>
using BleCallback = std::function<void(Result<T, BleError>)>;

// Characteristic property bits as GATT defines them.
inline constexpr std::uint8_t kPropertyRead = 0x02;
inline constexpr std::uint8_t kPropertyWriteWithoutResponse = 0x04;
inline constexpr std::uint8_t kPropertyWrite = 0x08;
inline constexpr std::uint8_t kPropertyNotify = 0x10;
inline constexpr std::uint8_t kPropertyIndicate = 0x20;

struct BleCharacteristic {
  Uuid uuid;
  Uuid service;
  std::uint8_t properties = 0;
};

// Ordered by characteristic UUID, then service UUID.
inline bool characteristic_before(const BleCharacteristic& a, const BleCharacteristic& b) {
  if (a.uuid != b.uuid) return a.uuid < b.uuid;
  return a.service < b.service;
}

struct BleNotification {
  Uuid characteristic;
  Uuid service;
  Bytes value;
};

struct PeripheralProperties {
  std::optional<std::string> local_name;
  std::vector<Uuid> services;
};

enum class AdapterEventKind {
  device_discovered,
  device_updated,
  device_connected,
  device_disconnected,
  device_services_modified,
  manufacturer_data_advertisement,
  service_data_advertisement,
  services_advertisement,
  signal_strength_update,
  adapter_state_update,
};

struct AdapterEvent {
  AdapterEventKind kind = AdapterEventKind::device_updated;
  std::string peripheral;                       // identifier text; empty for adapter state updates
  std::map<std::uint16_t, Bytes> manufacturer_data;
  std::map<Uuid, Bytes> service_data;
  std::vector<Uuid> services;
  std::int16_t signal_strength = 0;
  int adapter_state = 0;                        // 0 unknown, 1 powered on, 2 powered off
};

// An ordered, single-consumer queue that a backend fills and a consumer drains one item at a time.
// Used on one context only. `next` takes at most one waiting callback; nullopt means the end.
template <class T>
class BleQueue {
 public:
  using Next = std::function<void(std::optional<T>)>;

  void push(T item) {
    if (closed_) return;
    if (waiter_) {
      auto waiter = std::exchange(waiter_, nullptr);
      waiter(std::move(item));
      return;
    }
    items_.push_back(std::move(item));
  }

  // Replaces a queued item for which `same` holds, else pushes: a stalled consumer keeps at most one
  // such item per key instead of a growing backlog.
  template <class Same>
  void push_coalesced(T item, Same same) {
    for (auto& queued : items_) {
      if (same(queued)) {
        queued = std::move(item);
        return;
      }
    }
    push(std::move(item));
  }

  void close() {
    if (closed_) return;
    closed_ = true;
    if (waiter_ && items_.empty()) std::exchange(waiter_, nullptr)(std::nullopt);
  }

  void next(Next on_item) {
    if (!items_.empty()) {
      T item = std::move(items_.front());
      items_.pop_front();
      on_item(std::move(item));
      return;
    }
    if (closed_) {
      on_item(std::nullopt);
      return;
    }
    waiter_ = std::move(on_item);
  }

  std::optional<T> try_pop() {
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  bool closed() const noexcept { return closed_; }
  std::size_t size() const noexcept { return items_.size(); }

 private:
  std::deque<T> items_;
  Next waiter_;
  bool closed_ = false;
};

using AdapterEventStream = BleQueue<AdapterEvent>;
using NotificationStream = BleQueue<BleNotification>;

class BlePeripheral {
 public:
  virtual ~BlePeripheral() = default;
  // Stable identifier: a lower-case hyphenated UUID text.
  virtual std::string identifier() const = 0;
  virtual void properties(BleCallback<std::optional<PeripheralProperties>> done) = 0;
  virtual void connect(GCancellable* cancellable, BleCallback<Unit> done) = 0;
  virtual void disconnect(GCancellable* cancellable, BleCallback<Unit> done) = 0;
  virtual void is_connected(GCancellable* cancellable, BleCallback<bool> done) = 0;
  virtual void discover_services(GCancellable* cancellable, BleCallback<Unit> done) = 0;
  // The discovered characteristics, ordered by `characteristic_before`.
  virtual std::vector<BleCharacteristic> characteristics() = 0;
  // A new stream of the values of every subscribed characteristic.
  virtual void notifications(GCancellable* cancellable,
                             BleCallback<std::shared_ptr<NotificationStream>> done) = 0;
  virtual void subscribe(const BleCharacteristic& characteristic, GCancellable* cancellable,
                         BleCallback<Unit> done) = 0;
  virtual void read(const BleCharacteristic& characteristic, GCancellable* cancellable,
                    BleCallback<Bytes> done) = 0;
  // Write with response.
  virtual void write(const BleCharacteristic& characteristic, Bytes value, GCancellable* cancellable,
                     BleCallback<Unit> done) = 0;
};

using PeripheralPtr = std::shared_ptr<BlePeripheral>;

class BleAdapter {
 public:
  virtual ~BleAdapter() = default;
  virtual void state(GCancellable* cancellable, BleCallback<int> done) = 0;
  virtual void events(GCancellable* cancellable,
                      BleCallback<std::shared_ptr<AdapterEventStream>> done) = 0;
  virtual void start_scan(std::vector<Uuid> services, GCancellable* cancellable,
                          BleCallback<Unit> done) = 0;
  virtual void stop_scan(GCancellable* cancellable, BleCallback<Unit> done) = 0;
  // Every peripheral seen so far.
  virtual void peripherals(GCancellable* cancellable, BleCallback<std::vector<PeripheralPtr>> done) = 0;
  virtual void peripheral(const std::string& identifier, BleCallback<PeripheralPtr> done) = 0;
};

using AdapterPtr = std::shared_ptr<BleAdapter>;

class BleCentral {
 public:
  virtual ~BleCentral() = default;
  // Creates the manager and lists its adapters.
  virtual void adapters(GCancellable* cancellable, BleCallback<std::vector<AdapterPtr>> done) = 0;
};

// Adapter event kinds by which a stalled consumer's backlog is coalesced: a queued event of the same
// kind for the same peripheral is replaced.
inline bool coalescible(AdapterEventKind kind) {
  return kind == AdapterEventKind::signal_strength_update || kind == AdapterEventKind::device_updated;
}

inline void push_adapter_event(AdapterEventStream& stream, AdapterEvent event) {
  if (!coalescible(event.kind)) {
    stream.push(std::move(event));
    return;
  }
  const auto kind = event.kind;
  const auto peripheral = event.peripheral;
  stream.push_coalesced(std::move(event), [&](const AdapterEvent& queued) {
    return queued.kind == kind && queued.peripheral == peripheral;
  });
}

}  // namespace corvanta::platform
