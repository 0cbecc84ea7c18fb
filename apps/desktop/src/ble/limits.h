/*
 * Holds the default time and size limits of the Bluetooth code as compile-time constants.
 */
#pragma once

#include <chrono>
#include <cstddef>

namespace corvanta::ble {

using std::chrono::milliseconds;

// How long each Bluetooth library call may take before it is abandoned.
struct BleTimeLimits {
  milliseconds open_adapter{8000};
  milliseconds event_stream{3000};
  milliseconds adapter_state{3000};
  milliseconds stop_scan{2000};
  milliseconds start_scan{4000};
  milliseconds list_peripherals{2000};
  milliseconds search_scan{3000};
  // Bounds all listing rounds of one search together; each listing call also has its own
  // list_peripherals limit.
  milliseconds search_wait{5000};
  // Pause between two rounds, so a wait of 5000 ms leaves room for at most 28 of them.
  milliseconds search_pause{180};
  milliseconds connect{12000};
  milliseconds disconnect{3000};
  milliseconds discover_services{9000};
  milliseconds notification_stream{3000};
  milliseconds subscribe{4000};
  milliseconds read{3000};
  milliseconds write{4000};
  milliseconds is_connected{1000};
};

inline constexpr BleTimeLimits BLE_TIME_LIMITS{};

inline constexpr std::size_t MAX_LINKS = 2;
inline constexpr std::size_t MAX_NOTIFICATION_BYTES = 512;
inline constexpr std::size_t MAX_DEVICE_NAME_CHARS = 96;

}  // namespace corvanta::ble
