/*
 * Carries adapter events and characteristic notifications from their streams to the session's
 * channel. Each task has a pump that empties what is queued, then registers one callback for the
 * next item and returns, so no thread is blocked. Adapter events may need further queries, and the
 * pump pauses until these finish, which keeps events in order. Stopping a task drops its stream,
 * so callbacks that come late check aborted_ before they touch anything.
 */
#include "ble/events.h"

#include <algorithm>

#include "ble/gatt.h"
#include "ble/messages.h"
#include "ble/timed.h"

namespace corvanta::ble {
namespace {

using platform::AdapterEvent;
using platform::AdapterEventKind;
using platform::BleCallback;
using platform::PeripheralPtr;

// Holds the session weakly, because the session's registry holds this task. A waiting stream
// callback has only a weak pointer to the task, but a running query keeps both task and session
// alive until it answers.
class EventTask : public Task, public std::enable_shared_from_this<EventTask> {
 public:
  EventTask(std::shared_ptr<platform::AdapterEventStream> stream, std::weak_ptr<OwnerSession> session)
      : stream_(std::move(stream)), session_(std::move(session)) {}

  void abort() override {
    aborted_ = true;
    stream_.reset();
  }

  // Takes events one at a time; an event whose handling waits resumes the loop when it is done.
  void pump() {
    while (!aborted_) {
      auto event = stream_->try_pop();
      if (!event) {
        if (stream_->closed()) return;
        // Registered only when the queue is empty, and not again until this callback has run. If
        // the item's handling has to wait, resume continues the loop instead.
        stream_->next([weak = weak_from_this()](std::optional<AdapterEvent> next) {
          auto self = weak.lock();
          if (!self || self->aborted_ || !next) return;
          if (self->handle(std::move(*next))) self->pump();
        });
        return;
      }
      if (!handle(std::move(*event))) return;
    }
  }

 private:
  // True when the event was handled at once; false when handling continues later and resumes `pump`.
  bool handle(AdapterEvent event) {
    auto session = session_.lock();
    // With the session gone there is no one left to inform, so the task ends itself.
    if (!session) {
      abort();
      return false;
    }
    switch (event.kind) {
      case AdapterEventKind::device_discovered:
      case AdapterEventKind::device_updated:
      case AdapterEventKind::services_advertisement:
        return candidate(session, event.peripheral);
      case AdapterEventKind::device_disconnected:
        return disconnection(session, event.peripheral);
      case AdapterEventKind::adapter_state_update:
        session->events->send(state_message(event.adapter_state));
        return true;
      default:
        return true;
    }
  }

  void resume() {
    if (!aborted_) pump();
  }

  // Copies the current scan under the registry lock and gives the lock back before the queries
  // start. The properties are then fetched in two steps, and a failure in either skips this device
  // but still resumes the pump; without that, later events would stay unread.
  bool candidate(const SessionPtr& session, const std::string& peripheral_id) {
    std::optional<ActiveScan> scan;
    {
      auto registry = lock_links(*session);
      if (!registry) return true;
      scan = (*registry)->scan;
    }
    if (!scan || !session->adapter) return true;
    auto self = shared_from_this();
    session->adapter->peripheral(peripheral_id, [self, session, scan = *scan, peripheral_id](
                                                    Result<PeripheralPtr, platform::BleError> found) {
      if (self->aborted_) return;
      if (!found || !*found) return self->resume();
      (*found)->properties([self, session, scan, peripheral_id](
                               Result<std::optional<platform::PeripheralProperties>, platform::BleError> props) {
        if (self->aborted_) return;
        if (props && *props) self->report_candidate(session, scan, peripheral_id, **props);
        self->resume();
      });
    });
    // Stays correct if the callbacks have already run: resume has then pumped the queue itself,
    // and the outer loop just stops.
    return false;
  }

  void report_candidate(const SessionPtr& session, const ActiveScan& scan, const std::string& peripheral_id,
                        const platform::PeripheralProperties& props) {
    const auto& services = props.services;
    if (std::find(services.begin(), services.end(), scan.service) == services.end()) return;
    {
      // The scan may have been stopped or replaced during the queries, so it is compared again
      // with the copy; a result for an old scan is dropped.
      auto registry = lock_links(*session);
      if (!registry) return;
      const auto& current = (*registry)->scan;
      if (!current || current->scan != scan.scan || current->service != scan.service) return;
    }
    std::optional<std::string> name;
    if (props.local_name) name = sanitize_device_name(*props.local_name, MAX_DEVICE_NAME_CHARS);
    session->events->send(candidate_message(device_id(peripheral_id), name, scan.service, scan.scan));
  }

  // Asks the peripheral itself before believing the event. Devices without a link entry, or with
  // an entry that has no peripheral yet, are skipped.
  bool disconnection(const SessionPtr& session, const std::string& peripheral_id) {
    std::string id = device_id(peripheral_id);
    Uuid link;
    PeripheralPtr peripheral;
    {
      auto registry = lock_links(*session);
      if (!registry) return true;
      auto it = (*registry)->links.find(id);
      if (it == (*registry)->links.end()) return true;
      link = it->second.link;
      peripheral = it->second.peripheral;
    }
    if (!peripheral) return true;
    auto self = shared_from_this();
    with_timeout<bool>(
        session->context, session->limits.is_connected,
        [peripheral](GCancellable* c, BleCallback<bool> cb) { peripheral->is_connected(c, std::move(cb)); },
        [self, session, id, link](Result<bool> connected) {
          if (self->aborted_) return;
          // Only a clear "connected" keeps the link; a failed check counts as disconnected.
          if (!(connected && *connected)) self->drop_link(session, id, link);
          self->resume();
        });
    return false;
  }

  void drop_link(const SessionPtr& session, const std::string& id, const Uuid& link) {
    std::optional<LinkEntry> removed;
    {
      auto registry = lock_links(*session);
      if (!registry) return;
      // The link noted before the check goes along with the id, so that a newer link to the same
      // device can be told apart.
      removed = remove_link(**registry, id, link);
    }
    if (!removed) return;
    // The entry is destroyed after the registry lock is released and before the message goes out.
    removed.reset();
    session->events->send(disconnected_message(id, link));
  }

  std::shared_ptr<platform::AdapterEventStream> stream_;
  std::weak_ptr<OwnerSession> session_;
  bool aborted_ = false;
};

// Forwards the values of one link. It needs no session, only the channel, and lets go of both
// stream and channel when the stream ends or the task is aborted.
class NotificationTask : public Task, public std::enable_shared_from_this<NotificationTask> {
 public:
  NotificationTask(std::shared_ptr<platform::NotificationStream> stream, ChannelPtr events, std::string id, Uuid link)
      : stream_(std::move(stream)), events_(std::move(events)), id_(std::move(id)), link_(link) {}

  void abort() override {
    aborted_ = true;
    stream_.reset();
    events_.reset();
  }

  void pump() {
    while (!aborted_) {
      auto notification = stream_->try_pop();
      if (!notification) {
        if (stream_->closed()) return abort();
        stream_->next([weak = weak_from_this()](std::optional<platform::BleNotification> next) {
          auto self = weak.lock();
          if (!self || self->aborted_) return;
          if (!next) return self->abort();
          self->forward(*next);
          self->pump();
        });
        return;
      }
      forward(*notification);
    }
  }

 private:
  // A value over the limit is dropped whole, not shortened; one of exactly MAX_NOTIFICATION_BYTES
  // still goes out.
  void forward(const platform::BleNotification& n) {
    if (!is_notify_characteristic(n.service, n.characteristic)) return;
    if (n.value.size() > MAX_NOTIFICATION_BYTES) return;
    events_->send(value_message(id_, link_, n.characteristic, n.value));
  }

  std::shared_ptr<platform::NotificationStream> stream_;
  ChannelPtr events_;
  std::string id_;
  Uuid link_;
  bool aborted_ = false;
};

}  // namespace

// Pumping starts before the handle exists, so events already queued may send messages during this
// call. The task has to be in a shared_ptr first, because pump relies on weak_from_this.
TaskHandle start_event_task(std::shared_ptr<platform::AdapterEventStream> stream, std::weak_ptr<OwnerSession> session) {
  auto task = std::make_shared<EventTask>(std::move(stream), std::move(session));
  task->pump();
  return TaskHandle(task);
}

TaskHandle start_notification_task(std::shared_ptr<platform::NotificationStream> stream, ChannelPtr events,
                                   std::string id, Uuid link) {
  auto task = std::make_shared<NotificationTask>(std::move(stream), std::move(events), std::move(id), link);
  task->pump();
  return TaskHandle(task);
}

}  // namespace corvanta::ble
