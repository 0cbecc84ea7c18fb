#pragma once

#include <memory>
#include <string>

#include "ble/session.h"

namespace corvanta::ble {

// Turns adapter events into "candidate", "disconnected" and "state" messages of the session.
TaskHandle start_event_task(std::shared_ptr<platform::AdapterEventStream> stream, std::weak_ptr<OwnerSession> session);

// Forwards the link's notifications of the notify pairs as "value" messages.
TaskHandle start_notification_task(std::shared_ptr<platform::NotificationStream> stream, ChannelPtr events,
                                   std::string id, Uuid link);

}  // namespace corvanta::ble
