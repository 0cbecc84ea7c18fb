/*
 * Decides which GATT services, characteristics and payloads may be used, by comparing them with
 * the constexpr tables in gatt.h. The lookups hold no state, and whatever matches no rule is
 * refused. Scan, read and write requests pass these checks before they reach the adapter or a
 * peripheral.
 */
#include "ble/gatt.h"

#include <algorithm>

#include "platform/ble_central.h"

namespace corvanta::ble {
namespace {

template <std::size_t N>
bool contains(const std::array<GattPair, N>& pairs, const Uuid& service, const Uuid& characteristic) {
  return std::any_of(pairs.begin(), pairs.end(), [&](const GattPair& pair) {
    return pair.service == service && pair.characteristic == characteristic;
  });
}

bool allowed_payload(std::span<const std::uint8_t> b) {
  switch (b.size()) {
    case 1:
      return b[0] == 0x00 || b[0] == 0x07;
    case 2:
      return b[0] == 0x08 && (b[1] == 0x01 || b[1] == 0x02);
    case 3:
      return b[0] == 0x05 && b[2] < 0x80;
    case 7: {
      if (b[0] != 0x11 || b[1] != 0x00 || b[2] != 0x00 || b[5] != 0x28 || b[6] != 0x33) return false;
      // The two bytes form a little-endian signed value, accepted from -400 to 600. Adding 400
      // modulo 65536 maps that range to 0 to 1000: bytes 70 FE give 65136, which wraps to 0 and
      // passes, while 601 gives 1001 and fails.
      const unsigned grade = static_cast<unsigned>(b[3]) | (static_cast<unsigned>(b[4]) << 8);
      return ((grade + 400u) % 65536u) <= 1000u;
    }
    default:
      return false;
  }
}

}  // namespace

bool is_scan_service(const Uuid& service) {
  return std::find(SCAN_SERVICES.begin(), SCAN_SERVICES.end(), service) != SCAN_SERVICES.end();
}

bool is_readable_characteristic(const Uuid& service, const Uuid& characteristic) {
  return contains(READABLE_CHARACTERISTICS, service, characteristic);
}

bool is_allowed_control_point_write(const Uuid& service, const Uuid& characteristic,
                                    std::span<const std::uint8_t> bytes) {
  return service == gatt::fitness_machine && characteristic == gatt::control_point && allowed_payload(bytes);
}

bool is_notify_characteristic(const Uuid& service, const Uuid& characteristic) {
  return contains(NOTIFY_CHARACTERISTICS, service, characteristic);
}

bool should_subscribe(const Uuid& service, const Uuid& characteristic, std::uint8_t properties) {
  if (!is_notify_characteristic(service, characteristic)) return false;
  // Other notify pairs pass whatever their bits; the control point needs the indicate bit.
  if (characteristic == gatt::control_point) return (properties & platform::kPropertyIndicate) != 0;
  return true;
}

}  // namespace corvanta::ble
