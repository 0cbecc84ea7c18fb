/*
 * Names the GATT services and characteristics this client deals with and lists which of them may
 * be scanned for, read or subscribed to. Each identifier is built at compile time from its 16-bit
 * form, and the three tables hold those values for the lookups declared at the end. Reads and
 * subscriptions are matched on service and characteristic together, so a new one needs its own
 * row.
 */
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/uuid.h"

namespace corvanta::ble {

// The 128-bit form 0000xxxx-0000-1000-8000-00805f9b34fb of a 16-bit GATT identifier.
constexpr Uuid gatt_uuid(std::uint16_t short_id) {
  // The short identifier fills bytes 2 and 3, high byte first: 0x1826 gives 00 00 18 26, followed
  // by the twelve fixed bytes.
  return Uuid{{0x00, 0x00, static_cast<std::uint8_t>(short_id >> 8), static_cast<std::uint8_t>(short_id & 0xFF),
               0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB}};
}

namespace gatt {
inline constexpr Uuid fitness_machine = gatt_uuid(0x1826);
inline constexpr Uuid heart_rate = gatt_uuid(0x180D);
inline constexpr Uuid device_information = gatt_uuid(0x180A);
inline constexpr Uuid battery = gatt_uuid(0x180F);

inline constexpr Uuid heart_rate_measurement = gatt_uuid(0x2A37);
inline constexpr Uuid battery_level = gatt_uuid(0x2A19);
inline constexpr Uuid model_number = gatt_uuid(0x2A24);
inline constexpr Uuid serial_number = gatt_uuid(0x2A25);
inline constexpr Uuid firmware_revision = gatt_uuid(0x2A26);
inline constexpr Uuid hardware_revision = gatt_uuid(0x2A27);
inline constexpr Uuid software_revision = gatt_uuid(0x2A28);
inline constexpr Uuid manufacturer_name = gatt_uuid(0x2A29);
inline constexpr Uuid fitness_machine_feature = gatt_uuid(0x2ACC);
inline constexpr Uuid indoor_bike_data = gatt_uuid(0x2AD2);
inline constexpr Uuid supported_power_range = gatt_uuid(0x2AD8);
inline constexpr Uuid control_point = gatt_uuid(0x2AD9);
inline constexpr Uuid fitness_machine_status = gatt_uuid(0x2ADA);
}  // namespace gatt

// A characteristic counts only under its own service; the same characteristic UUID under another
// service does not match.
struct GattPair {
  Uuid service;
  Uuid characteristic;
};

// The search inside a connect names the same two services itself, so a change here does not reach
// it.
inline constexpr std::array<Uuid, 2> SCAN_SERVICES{gatt::fitness_machine, gatt::heart_rate};

inline constexpr std::array<GattPair, 8> READABLE_CHARACTERISTICS{{
    {gatt::device_information, gatt::model_number},
    {gatt::device_information, gatt::serial_number},
    {gatt::device_information, gatt::firmware_revision},
    {gatt::device_information, gatt::hardware_revision},
    {gatt::device_information, gatt::manufacturer_name},
    {gatt::battery, gatt::battery_level},
    {gatt::fitness_machine, gatt::fitness_machine_feature},
    {gatt::fitness_machine, gatt::supported_power_range},
}};

// A row here is needed but not always enough: should_subscribe also asks the control point for its
// indicate property.
inline constexpr std::array<GattPair, 4> NOTIFY_CHARACTERISTICS{{
    {gatt::heart_rate, gatt::heart_rate_measurement},
    {gatt::fitness_machine, gatt::indoor_bike_data},
    {gatt::fitness_machine, gatt::control_point},
    {gatt::fitness_machine, gatt::fitness_machine_status},
}};

bool is_scan_service(const Uuid& service);
bool is_readable_characteristic(const Uuid& service, const Uuid& characteristic);
// The control-point write rules: Fitness Machine Control Point commands the service lets through.
bool is_allowed_control_point_write(const Uuid& service, const Uuid& characteristic,
                                    std::span<const std::uint8_t> bytes);
bool is_notify_characteristic(const Uuid& service, const Uuid& characteristic);
// Whether discover subscribes to a characteristic with these property bits.
bool should_subscribe(const Uuid& service, const Uuid& characteristic, std::uint8_t properties);

}  // namespace corvanta::ble
