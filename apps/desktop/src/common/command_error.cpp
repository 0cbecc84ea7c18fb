/*
 * Translates error kinds to their names and back through one table indexed by the enum's numeric
 * value.
 */
#include "common/command_error.h"

#include <array>

namespace corvanta {
namespace {

// The order must match the enum: `busy` is 6 and reads the last entry.
constexpr std::array<std::string_view, 7> kNames{
    "invalid", "storage", "credential", "network", "ble", "cancelled", "busy"};

}  // namespace

std::string_view error_name(CommandError error) noexcept {
  return kNames[static_cast<std::size_t>(error)];
}

std::string error_json(CommandError error) {
  std::string text;
  // Room for the longest name, "credential": 10 letters plus two quotes.
  text.reserve(12);
  text.push_back('"');
  text.append(error_name(error));
  text.push_back('"');
  return text;
}

std::optional<CommandError> parse_error_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<CommandError>(i);
  }
  return std::nullopt;
}

}  // namespace corvanta
