#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/json.h"
#include "common/uuid.h"

namespace corvanta::ble {

// The device identity the web application sees: SHA-256 of "corvanta:ble:" + the library's
// peripheral identifier, as 64 lower-case hex digits.
std::string device_id(std::string_view peripheral_identifier);

// Drops control characters (below 32, 127 to 159) and keeps at most `limit` characters. Invalid UTF-8
// sequences are dropped as well.
std::string sanitize_device_name(std::string_view name, std::size_t limit);

// "state" text of an adapter state index; anything but 1 and 2 is "unknown".
std::string_view adapter_state_text(int state) noexcept;

Json candidate_message(const std::string& id, const std::optional<std::string>& name, const Uuid& service,
                       const Uuid& scan);
Json disconnected_message(const std::string& id, const Uuid& link);
Json state_message(int state);
Json value_message(const std::string& id, const Uuid& link, const Uuid& characteristic, ByteView bytes);

}  // namespace corvanta::ble
