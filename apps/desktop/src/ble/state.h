/*
 * Holds the current Bluetooth session beside the context, central and limits.
 */
#pragma once

#include <memory>

#include "ble/session.h"
#include "common/async_mutex.h"
#include "common/runtime.h"

namespace corvanta::ble {

struct BleState {
  BleState(GMainContext* context, std::shared_ptr<platform::BleCentral> central, const BleTimeLimits& limits)
      : context(context), central(std::move(central)), limits(limits) {}

  // A plain pointer that takes no reference, so the context must outlive its use here.
  GMainContext* context;
  std::shared_ptr<platform::BleCentral> central;
  BleTimeLimits limits;
  AsyncMutex mutex;
  SessionPtr session;  // only touched while `mutex` is held
  LiveSessionPtr live = std::make_shared<LiveSession>();  // follows `session`
};

}  // namespace corvanta::ble
