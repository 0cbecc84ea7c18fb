#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

// The failure of every native command. The numeric value is the kind's position.
enum class CommandError : std::uint8_t {
  invalid = 0,
  storage = 1,
  credential = 2,
  network = 3,
  ble = 4,
  cancelled = 5,
  busy = 6,
};

// Lower-case name of the kind ("invalid", "storage", ...).
std::string_view error_name(CommandError error) noexcept;

// The JSON form sent to the web view: the name as a JSON string, e.g. "\"busy\"".
std::string error_json(CommandError error);

// Reads a kind back from its name; nullopt for anything else.
std::optional<CommandError> parse_error_name(std::string_view name) noexcept;

}  // namespace corvanta
