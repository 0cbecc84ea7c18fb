/*
 * Runs the Bluetooth requests of a session as chains of callbacks, with time limits on the library
 * calls. run_operation picks the handler; scans and the search inside a connect take the session's
 * operation mutex, while reads, writes and discovery rely on the links registry alone. The
 * registry is locked for short steps between calls and checked again afterwards, since a link can
 * be removed while a call is pending. Each handler reports through its reply, with a JSON value or
 * a CommandError.
 */
#include "ble/operations.h"

#include <algorithm>

#include "ble/events.h"
#include "ble/gatt.h"
#include "ble/messages.h"
#include "ble/timed.h"
#include "common/runtime.h"
#include "common/time_limit.h"

namespace corvanta::ble {
namespace {

using platform::BleCallback;
using platform::PeripheralPtr;
using Peripherals = std::vector<PeripheralPtr>;
using SharedLock = std::shared_ptr<AsyncMutex::Lock>;

// Answers through `reply` after releasing the operation mutex.
Reply releasing(SharedLock lock, Reply reply) {
  return [lock = std::move(lock), reply = std::move(reply)](Result<Json> result) {
    // Released first, so that an operation started from within reply finds the mutex free.
    lock->release();
    reply(std::move(result));
  };
}

void with_operation_mutex(const SessionPtr& session, std::function<void(SharedLock)> body) {
  session->operation_mutex.acquire([body = std::move(body)](AsyncMutex::Lock lock) {
    body(std::make_shared<AsyncMutex::Lock>(std::move(lock)));
  });
}

void list_peripherals(const SessionPtr& s, std::function<void(Result<Peripherals>)> done) {
  auto adapter = s->adapter;
  with_timeout<Peripherals>(
      s->context, s->limits.list_peripherals,
      [adapter](GCancellable* c, BleCallback<Peripherals> cb) { adapter->peripherals(c, std::move(cb)); },
      std::move(done));
}

void stop_scanning(const SessionPtr& s, std::function<void(Result<Unit>)> done) {
  auto adapter = s->adapter;
  with_timeout<Unit>(
      s->context, s->limits.stop_scan,
      [adapter](GCancellable* c, BleCallback<Unit> cb) { adapter->stop_scan(c, std::move(cb)); }, std::move(done));
}

// Stops a scan whose start completed after its limit, unless the live session registered a scan
// since: that one holds the adapter now. Waits for the live session's operation in progress.
void stop_late_scan(const SessionPtr& s) {
  // A start that misses a 4000 ms limit has already been answered with an error and its registry
  // entry cleared. If it then succeeds at 5000 ms, no request owns that scan, so it is stopped
  // here.
  auto live = s->live->get();
  if (!live) return stop_scanning(s, [](Result<Unit>) {});
  with_operation_mutex(live, [s, live](SharedLock lock) {
    bool scanning = false;
    if (auto registry = lock_links(*live)) scanning = (*registry)->scan.has_value();
    if (scanning) return lock->release();
    // The mutex stays held until the stop returns, so a new scan cannot start in between and be
    // ended by it.
    stop_scanning(s, [lock](Result<Unit>) { lock->release(); });
  });
}

void start_scanning(const SessionPtr& s, std::vector<Uuid> services, milliseconds limit,
                    std::function<void(Result<Unit>)> done) {
  auto adapter = s->adapter;
  with_timeout<Unit>(
      s->context, limit,
      [adapter, services = std::move(services)](GCancellable* c, BleCallback<Unit> cb) {
        adapter->start_scan(services, c, std::move(cb));
      },
      std::move(done), [s](Unit&) { stop_late_scan(s); });
}

// Success when the entry for `id` still carries `link`; the registry lock is released on return.
Status<> link_present(const SessionPtr& s, const std::string& id, const Uuid& link) {
  auto registry = lock_links(*s);
  if (!registry) return registry.error();
  return check_link(**registry, id, link);
}

// Answers `value` when the link still holds after the operation's last library call.
void answer_if_linked(const SessionPtr& s, const std::string& id, const Uuid& link, Json value, const Reply& reply) {
  auto checked = link_present(s, id, link);
  if (!checked) return reply(checked.error());
  reply(std::move(value));
}

Result<platform::BleCharacteristic> find_characteristic(const LinkHandle& handle, const Uuid& service,
                                                        const Uuid& characteristic) {
  // Until discovery has finished on this link there is no list to search. A pair that is not in
  // the list gets the same error.
  if (!handle.discovered) return CommandError::ble;
  for (const auto& c : handle.peripheral->characteristics()) {
    if (c.uuid == characteristic && c.service == service) return c;
  }
  return CommandError::ble;
}

void run_state(const SessionPtr& s, Reply reply) {
  // Without an adapter the status text stored in the session is the answer. A failed or late state
  // call counts as state 0, which reads as "unknown", and is not reported as an error.
  if (!s->adapter) return reply(Json(std::string(s->status)));
  auto adapter = s->adapter;
  with_timeout<int>(
      s->context, s->limits.adapter_state,
      [adapter](GCancellable* c, BleCallback<int> cb) { adapter->state(c, std::move(cb)); },
      [reply](Result<int> state) { reply(Json(std::string(adapter_state_text(state.ok() ? *state : 0)))); });
}

void run_scan(const SessionPtr& s, op::Scan request, Reply reply) {
  if (!is_scan_service(request.service)) return reply(CommandError::invalid);
  with_operation_mutex(s, [s, request, reply](SharedLock lock) {
    Reply answer = releasing(lock, reply);
    if (!s->adapter) return answer(CommandError::ble);
    std::optional<ActiveScan> previous;
    {
      auto registry = lock_links(*s);
      if (!registry) return answer(registry.error());
      // The old entry is taken out before its scan is stopped, and the new one goes in only after
      // that stop has succeeded.
      previous = std::exchange((*registry)->scan, std::nullopt);
    }
    auto start = [s, request, answer] {
      {
        // Registered before the start call, so the entry is already there when the adapter reports
        // its first device; a failed start removes it again.
        auto registry = lock_links(*s);
        if (!registry) return answer(registry.error());
        (*registry)->scan = ActiveScan{request.scan, request.service};
      }
      start_scanning(s, {request.service}, s->limits.start_scan, [s, answer](Result<Unit> started) {
        if (started) return answer(Json(nullptr));
        {
          auto registry = lock_links(*s);
          if (!registry) return answer(registry.error());
          (*registry)->scan.reset();
        }
        answer(CommandError::ble);
      });
    };
    if (!previous) return start();
    stop_scanning(s, [answer, start](Result<Unit> stopped) {
      if (!stopped) return answer(CommandError::ble);
      start();
    });
  });
}

// Acts only when the request names the registered scan. A late request for a scan that has been
// replaced answers null and leaves the newer one running.
void run_stop_scan(const SessionPtr& s, op::StopScan request, Reply reply) {
  with_operation_mutex(s, [s, request, reply](SharedLock lock) {
    Reply answer = releasing(lock, reply);
    bool current = false;
    {
      auto registry = lock_links(*s);
      if (!registry) return answer(registry.error());
      current = (*registry)->scan && (*registry)->scan->scan == request.scan;
      if (current) (*registry)->scan.reset();
    }
    if (!current) return answer(Json(nullptr));
    if (!s->adapter) return answer(CommandError::ble);
    stop_scanning(s, [answer](Result<Unit> stopped) {
      if (!stopped) return answer(CommandError::ble);
      answer(Json(nullptr));
    });
  });
}

// Removes the link and disconnects its peripheral when one was stored.
void disconnect_link(const SessionPtr& s, const std::string& id, const Uuid& link, Reply reply) {
  std::optional<LinkEntry> entry;
  {
    // The entry goes first, so pending steps of the link find it missing at their next check. A
    // second request for the same link finds nothing and answers null.
    auto registry = lock_links(*s);
    if (!registry) return reply(registry.error());
    entry = remove_link(**registry, id, link);
  }
  if (!entry) return reply(Json(nullptr));
  entry->notification_task.reset();
  // A connect that is still looking for its device has stored no peripheral yet; removing the
  // entry is enough to end its search.
  if (!entry->peripheral) return reply(Json(nullptr));
  auto peripheral = entry->peripheral;
  with_timeout<Unit>(
      s->context, s->limits.disconnect,
      [peripheral](GCancellable* c, BleCallback<Unit> cb) { peripheral->disconnect(c, std::move(cb)); },
      [reply](Result<Unit> done) {
        if (!done) return reply(CommandError::ble);
        reply(Json(nullptr));
      });
}

// Carries one connect request from start to reply: reserve the link, look for the device among the
// known peripherals, scan for it if it is absent, then connect and check the link again. Pending
// callbacks hold shared_from_this, which keeps the object alive, so it must be created through
// make_shared. Once the link is inserted, errors go through fail so that the entry does not stay
// behind.
class Connect : public std::enable_shared_from_this<Connect> {
 public:
  Connect(SessionPtr s, op::Connect request, Reply reply)
      : s_(std::move(s)), id_(std::move(request.id)), link_(request.link), reply_(std::move(reply)) {}

  void start() {
    Status<> inserted = CommandError::busy;
    {
      auto registry = lock_links(*s_);
      if (!registry) return reply_(registry.error());
      // Reserves the link before the first library call, so a disconnect that arrives during the
      // connect has an entry to remove.
      inserted = insert_link(**registry, id_, link_);
    }
    // Replies directly, because this request added no entry; fail would remove by id and link
    // something it does not own.
    if (!inserted) return reply_(inserted.error());
    if (!s_->adapter) return fail(CommandError::ble);
    list_peripherals(s_, [self = shared_from_this()](Result<Peripherals> listed) {
      if (!listed) return self->fail(listed.error());
      if (auto found = find_peripheral_by_device_id(*listed, self->id_)) return self->found(std::move(found));
      self->search();
    });
  }

 private:
  // Removes the link, disconnects a stored peripheral and only then replies with the first error;
  // the result of the cleanup is dropped. It locks the registry itself, so callers let go of their
  // lock first.
  void fail(CommandError error) {
    disconnect_link(s_, id_, link_, [reply = reply_, error](Result<Json>) { reply(error); });
  }

  void search() {
    with_operation_mutex(s_, [self = shared_from_this()](SharedLock lock) { self->search_locked(std::move(lock)); });
  }

  // Runs with the operation mutex held and keeps it until the search scan has been stopped, so
  // Scan and StopScan requests cannot interfere meanwhile. Each way out must go through leave, or
  // the mutex would stay taken.
  void search_locked(SharedLock lock) {
    auto self = shared_from_this();
    // Leaves the search: release the mutex, then continue with the peripheral or fail.
    auto leave = [self, lock](Result<PeripheralPtr> outcome) {
      lock->release();
      if (!outcome) return self->fail(outcome.error());
      self->found(std::move(outcome).value());
    };
    if (!s_->adapter) return leave(CommandError::ble);
    bool scanning = false;
    {
      auto registry = lock_links(*s_);
      if (!registry) return leave(registry.error());
      scanning = (*registry)->scan.has_value();
    }
    // A registered scan is using the adapter, and the search would stop it on the way out, so the
    // connect fails with busy instead.
    if (scanning) return leave(CommandError::busy);
    start_scanning(s_, {gatt::fitness_machine, gatt::heart_rate}, s_->limits.search_scan,
                   [self, leave](Result<Unit> started) {
                     if (!started) return leave(CommandError::ble);
                     self->wait_for_peripheral([self, leave](Result<PeripheralPtr> outcome) {
                       stop_scanning(self->s_, [leave, outcome](Result<Unit>) { leave(outcome); });
                     });
                   });
  }

  using Found = std::function<void(Result<PeripheralPtr>)>;

  // Rounds of listing until the device shows up, the link goes, or the whole wait expires.
  void wait_for_peripheral(Found done) {
    // Shared because either the deadline or a round may answer; the check on complete in round
    // keeps both from doing so.
    auto answer = std::make_shared<Found>(std::move(done));
    auto deadline = TimeLimit::start(s_->context, s_->limits.search_wait, [answer] { (*answer)(CommandError::ble); });
    round(std::move(deadline), std::move(answer));
  }

  // One round: check the link, list the peripherals, look for the device, and otherwise plan the
  // next round after search_pause. With the default 5000 ms and 180 ms, rounds start no sooner
  // than 0, 180, 360 and so on up to 4860 ms, so at most 28 run.
  void round(std::shared_ptr<TimeLimit> deadline, std::shared_ptr<Found> answer) {
    if (deadline->expired()) return;
    auto finish = [deadline, answer](Result<PeripheralPtr> outcome) {
      if (deadline->complete()) (*answer)(std::move(outcome));
    };
    // A disconnect or teardown removes the entry, and this check then ends the search at the next
    // round instead of at the deadline.
    if (auto present = link_present(s_, id_, link_); !present) return finish(present.error());
    if (!s_->adapter) return finish(CommandError::ble);
    list_peripherals(s_, [self = shared_from_this(), deadline, answer, finish](Result<Peripherals> listed) {
      if (deadline->expired()) return;
      if (!listed) return finish(listed.error());
      if (auto found = find_peripheral_by_device_id(*listed, self->id_)) return finish(std::move(found));
      invoke_after(self->s_->context, self->s_->limits.search_pause,
                [self, deadline, answer] { self->round(deadline, answer); });
    });
  }

  void found(PeripheralPtr peripheral) {
    Status<> stored = CommandError::cancelled;
    {
      auto registry = lock_links(*s_);
      if (!registry) {
        stored = registry.error();
      } else if (LinkEntry* entry = find_link(**registry, id_, link_)) {
        // Stored before connecting, so a disconnect that arrives meanwhile finds the peripheral
        // and can close it. When the entry has gone, stored keeps cancelled.
        entry->peripheral = peripheral;
        stored = ok_status();
      }
    }
    if (!stored) return fail(stored.error());
    auto self = shared_from_this();
    with_timeout<Unit>(
        s_->context, s_->limits.connect,
        [peripheral](GCancellable* c, BleCallback<Unit> cb) { peripheral->connect(c, std::move(cb)); },
        [self, peripheral](Result<Unit> connected) {
          if (!connected) return self->fail(CommandError::ble);
          self->connected(peripheral);
        },
        [s = s_, id = id_, peripheral](Unit&) {
          // Runs when the connection comes up after its limit, when the request has already
          // failed. The late connection is closed unless a link holds the device, since closing it
          // would cut that link off.
          if (device_held(*s, id)) return;
          peripheral->disconnect(nullptr, [peripheral](Result<Unit, platform::BleError>) {});
        });
  }

  void connected(const PeripheralPtr& peripheral) {
    auto checked = link_present(s_, id_, link_);
    if (checked) return reply_(Json(nullptr));
    // The link went while connecting (disconnect, teardown): unless a live link holds this device,
    // the connection just made would outlive every owner.
    if (!device_held(*s_, id_)) {
      with_timeout<Unit>(
          s_->context, s_->limits.disconnect,
          [peripheral](GCancellable* c, BleCallback<Unit> cb) { peripheral->disconnect(c, std::move(cb)); },
          [](Result<Unit>) {});
    }
    fail(checked.error());
  }

  SessionPtr s_;
  std::string id_;
  Uuid link_;
  Reply reply_;
};


void run_connect(const SessionPtr& s, op::Connect request, Reply reply) {
  std::make_shared<Connect>(s, std::move(request), std::move(reply))->start();
}

// Runs a discover request: find the services, open the notification stream, start forwarding, then
// subscribe to one characteristic after another. The reply lists the UUIDs of the characteristics
// whose subscription succeeded. The link is looked up again before forwarding starts and before
// each subscription, and one that has gone ends the chain.
class Discover : public std::enable_shared_from_this<Discover> {
 public:
  Discover(SessionPtr s, op::Discover request, Reply reply)
      : s_(std::move(s)), id_(std::move(request.id)), link_(request.link), reply_(std::move(reply)) {}

  void start() {
    auto handle = get_link(*s_, id_, link_);
    if (!handle) return reply_(handle.error());
    peripheral_ = handle->peripheral;
    auto self = shared_from_this();
    auto peripheral = peripheral_;
    with_timeout<Unit>(
        s_->context, s_->limits.discover_services,
        [peripheral](GCancellable* c, BleCallback<Unit> cb) { peripheral->discover_services(c, std::move(cb)); },
        [self](Result<Unit> discovered) {
          if (!discovered) return self->reply_(CommandError::ble);
          self->mark_discovered();
          self->open_stream();
        });
  }

 private:
  void mark_discovered() {
    // find_characteristic refuses reads and writes until this flag is set. A missing entry is
    // passed over here, since start_forwarding looks again and reports it.
    auto registry = lock_links(*s_);
    if (!registry) return;
    if (LinkEntry* entry = find_link(**registry, id_, link_)) entry->discovered = true;
  }

  void open_stream() {
    auto self = shared_from_this();
    auto peripheral = peripheral_;
    using Stream = std::shared_ptr<platform::NotificationStream>;
    with_timeout<Stream>(
        s_->context, s_->limits.notification_stream,
        [peripheral](GCancellable* c, BleCallback<Stream> cb) { peripheral->notifications(c, std::move(cb)); },
        [self](Result<Stream> stream) {
          if (!stream) return self->reply_(CommandError::ble);
          self->start_forwarding(std::move(stream).value());
        });
  }

  // Comes before the first subscribe, so values sent right after a subscription already have a
  // reader. A link has one forwarding task at most: a second discover finds it and is answered
  // with busy.
  void start_forwarding(std::shared_ptr<platform::NotificationStream> stream) {
    Status<> started = CommandError::cancelled;
    {
      auto registry = lock_links(*s_);
      if (!registry) {
        started = registry.error();
      } else if (LinkEntry* entry = find_link(**registry, id_, link_)) {
        if (entry->notification_task) {
          started = CommandError::busy;
        } else {
          entry->notification_task = start_notification_task(std::move(stream), s_->events, id_, link_);
          started = ok_status();
        }
      }
    }
    if (!started) return reply_(started.error());
    characteristics_ = peripheral_->characteristics();
    // Sorting fixes the order of the subscriptions and of the reply. visit keeps indexes into this
    // copy, so it must not change while a subscription is pending.
    std::sort(characteristics_.begin(), characteristics_.end(), platform::characteristic_before);
    visit(0);
  }

  // Passes over unsuitable characteristics, subscribes to the first suitable one and returns; the
  // callback resumes at index + 1. With suitable entries at 1 and 3 of four, the calls are
  // visit(0), visit(2) and visit(4), and the last one replies.
  void visit(std::size_t index) {
    for (; index < characteristics_.size(); ++index) {
      if (auto present = link_present(s_, id_, link_); !present) return reply_(present.error());
      const auto& c = characteristics_[index];
      if (!should_subscribe(c.service, c.uuid, c.properties)) continue;
      auto self = shared_from_this();
      auto peripheral = peripheral_;
      with_timeout<Unit>(
          s_->context, s_->limits.subscribe,
          [peripheral, c](GCancellable* cancellable, BleCallback<Unit> cb) {
            peripheral->subscribe(c, cancellable, std::move(cb));
          },
          [self, index](Result<Unit> subscribed) {
            // A failed or timed-out subscription is left off the list and does not stop the rest.
            if (subscribed) self->subscribed_.push_back(self->characteristics_[index].uuid.to_string());
            self->visit(index + 1);
          });
      return;
    }
    answer_if_linked(s_, id_, link_, Json(subscribed_), reply_);
  }

  SessionPtr s_;
  std::string id_;
  Uuid link_;
  Reply reply_;
  PeripheralPtr peripheral_;
  std::vector<platform::BleCharacteristic> characteristics_;
  std::vector<std::string> subscribed_;
};

// Checks the pair before the link, so an unlisted pair gets invalid even when the link is missing.
// The bytes go back as an array of numbers, for example 0x64 as [100].
void run_read(const SessionPtr& s, op::Read request, Reply reply) {
  if (!is_readable_characteristic(request.service, request.characteristic)) return reply(CommandError::invalid);
  auto handle = get_link(*s, request.id, request.link);
  if (!handle) return reply(handle.error());
  auto characteristic = find_characteristic(*handle, request.service, request.characteristic);
  if (!characteristic) return reply(characteristic.error());
  auto peripheral = handle->peripheral;
  with_timeout<Bytes>(
      s->context, s->limits.read,
      [peripheral, c = *characteristic](GCancellable* cancellable, BleCallback<Bytes> cb) {
        peripheral->read(c, cancellable, std::move(cb));
      },
      [s, request, reply](Result<Bytes> value) {
        if (!value) return reply(CommandError::ble);
        Json bytes = Json::array();
        for (auto b : *value) bytes.push_back(static_cast<int>(b));
        answer_if_linked(s, request.id, request.link, std::move(bytes), reply);
      });
}

// The payload is checked along with the pair, before the link is looked up, and the bytes that
// passed are the ones written. Success answers null, but a link that went during the write gives
// an error even though the write itself succeeded.
void run_write(const SessionPtr& s, op::Write request, Reply reply) {
  if (!is_allowed_control_point_write(request.service, request.characteristic, request.bytes)) {
    return reply(CommandError::invalid);
  }
  auto handle = get_link(*s, request.id, request.link);
  if (!handle) return reply(handle.error());
  auto characteristic = find_characteristic(*handle, request.service, request.characteristic);
  if (!characteristic) return reply(characteristic.error());
  auto peripheral = handle->peripheral;
  with_timeout<Unit>(
      s->context, s->limits.write,
      [peripheral, c = *characteristic, bytes = request.bytes](GCancellable* cancellable, BleCallback<Unit> cb) {
        peripheral->write(c, bytes, cancellable, std::move(cb));
      },
      [s, id = request.id, link = request.link, reply](Result<Unit> written) {
        if (!written) return reply(CommandError::ble);
        answer_if_linked(s, id, link, Json(nullptr), reply);
      });
}

}  // namespace

// Hands the request and the reply to the handler for the type held by the variant. Close is
// answered with invalid here. The final branch takes Write as the one type left, so a new
// alternative of Operation needs its own branch above it.
void run_operation(const SessionPtr& session, Operation operation, Reply reply) {
  std::visit(
      [&](auto&& request) {
        using T = std::decay_t<decltype(request)>;
        if constexpr (std::is_same_v<T, op::State>) {
          run_state(session, std::move(reply));
        } else if constexpr (std::is_same_v<T, op::Close>) {
          reply(CommandError::invalid);
        } else if constexpr (std::is_same_v<T, op::Scan>) {
          run_scan(session, request, std::move(reply));
        } else if constexpr (std::is_same_v<T, op::StopScan>) {
          run_stop_scan(session, request, std::move(reply));
        } else if constexpr (std::is_same_v<T, op::Connect>) {
          run_connect(session, std::move(request), std::move(reply));
        } else if constexpr (std::is_same_v<T, op::Disconnect>) {
          disconnect_link(session, request.id, request.link, std::move(reply));
        } else if constexpr (std::is_same_v<T, op::Discover>) {
          std::make_shared<Discover>(session, std::move(request), std::move(reply))->start();
        } else if constexpr (std::is_same_v<T, op::Read>) {
          run_read(session, std::move(request), std::move(reply));
        } else {
          run_write(session, std::move(request), std::move(reply));
        }
      },
      std::move(operation));
}

}  // namespace corvanta::ble
