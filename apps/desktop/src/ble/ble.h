#pragma once

#include <memory>

#include "common/runtime.h"

namespace corvanta::platform {
class BleCentral;
}

namespace corvanta::ble {

// The Bluetooth state: at most one owner session (none yet).
class Ble {};

inline std::shared_ptr<Ble> make_ble(Runtime&, std::shared_ptr<platform::BleCentral>) {
  return std::make_shared<Ble>();
}

}  // namespace corvanta::ble
