/*
 * Creates the Ble object and the shared state it hands out, which callbacks can keep alive beyond
 * the object itself; the shorter make_ble fills in BLE_TIME_LIMITS and leaves the rest to the
 * other overload.
 */
#include "ble/ble.h"

#include "ble/state.h"

namespace corvanta::ble {

Ble::Ble(Runtime& runtime, std::shared_ptr<platform::BleCentral> central, const BleTimeLimits& limits)
    : state_(std::make_shared<BleState>(runtime.context(), std::move(central), limits)) {}

Ble::~Ble() = default;

std::shared_ptr<Ble> make_ble(Runtime& runtime, std::shared_ptr<platform::BleCentral> central) {
  return make_ble(runtime, std::move(central), BLE_TIME_LIMITS);
}

std::shared_ptr<Ble> make_ble(Runtime& runtime, std::shared_ptr<platform::BleCentral> central,
                              const BleTimeLimits& limits) {
  return std::make_shared<Ble>(runtime, std::move(central), limits);
}

}  // namespace corvanta::ble
