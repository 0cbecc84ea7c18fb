#pragma once

#include <memory>
#include <string>

#include "platform/ble_central.h"

namespace corvanta::platform {

struct BluezOptions {
  // D-Bus address of the bus where BlueZ runs; empty for the system bus.
  std::string bus_address;
};

// The central over BlueZ's D-Bus interface. It connects when adapters are first listed, on the
// calling thread's default GMainContext, and delivers everything there.
std::shared_ptr<BleCentral> make_bluez_central(BluezOptions options = {});

}  // namespace corvanta::platform
