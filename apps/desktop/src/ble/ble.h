#pragma once

#include <memory>

#include "ble/limits.h"
#include "common/runtime.h"
#include "platform/ble_central.h"

namespace corvanta::ble {

struct BleState;

// The managed state "ble": at most one Bluetooth owner session, behind an async mutex.
class Ble {
 public:
  Ble(Runtime& runtime, std::shared_ptr<platform::BleCentral> central, const BleTimeLimits& limits);
  ~Ble();
  Ble(const Ble&) = delete;
  Ble& operator=(const Ble&) = delete;

  const std::shared_ptr<BleState>& state() const noexcept { return state_; }

 private:
  std::shared_ptr<BleState> state_;
};

std::shared_ptr<Ble> make_ble(Runtime& runtime, std::shared_ptr<platform::BleCentral> central);
// The same with other time limits (tests scale them down).
std::shared_ptr<Ble> make_ble(Runtime& runtime, std::shared_ptr<platform::BleCentral> central,
                              const BleTimeLimits& limits);

}  // namespace corvanta::ble
