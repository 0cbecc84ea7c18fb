/*
 * Translates between command names and ids and tells which commands are sync. The spelling lives
 * only in `kNames`, indexed by the id's value; `match_command` uses the length of a name to choose
 * a few ids and compares their table entries.
 */
#include "main/command_names.h"

#include <array>

namespace corvanta::app {
namespace {

// The order must follow the values of CommandId, or a name would resolve to another command. Too
// many names fail to compile, but too few leave empty entries at the end.
constexpr std::array<std::string_view, kCommandCount> kNames{
    "import_training", "save_calendar", "save_backup_fit", "save_fit",     "keep_awake",
    "privacy_settings", "open_link",    "confirm_action",  "desktop_platform", "secret_remove",
    "secret_write",     "share_invitation", "secret_read", "provider_sign_in", "lobby_close",
    "lobby_send",       "lobby_open",   "ble_operation",   "ble_open",     "cancel_call",
    "rider_call",       "local_store",
};

template <std::size_t N>
std::optional<CommandId> among(std::string_view name, const std::array<CommandId, N>& ids) noexcept {
  for (CommandId id : ids) {
    if (kNames[static_cast<std::size_t>(id)] == name) return id;
  }
  return std::nullopt;
}

}  // namespace

// "lobby_open" has 10 characters and is compared with four names, matching the third. A new
// command must be listed under its exact length, or it is never found.
std::optional<CommandId> match_command(std::string_view name) noexcept {
  using C = CommandId;
  switch (name.size()) {
    case 8: return among(name, std::array{C::save_fit, C::ble_open});
    case 9: return among(name, std::array{C::open_link});
    case 10: return among(name, std::array{C::keep_awake, C::lobby_send, C::lobby_open, C::rider_call});
    case 11: return among(name, std::array{C::secret_read, C::lobby_close, C::cancel_call, C::local_store});
    case 12: return among(name, std::array{C::secret_write});
    case 13: return among(name, std::array{C::save_calendar, C::secret_remove, C::ble_operation});
    case 14: return among(name, std::array{C::confirm_action});
    case 15: return among(name, std::array{C::import_training, C::save_backup_fit});
    case 16:
      return among(name, std::array{C::privacy_settings, C::desktop_platform, C::share_invitation, C::provider_sign_in});
    default: return std::nullopt;
  }
}

// There is no range check: the id must be below `kCommandCount`.
std::string_view command_name(CommandId id) noexcept { return kNames[static_cast<std::size_t>(id)]; }

// Commands not listed count as tasks, so one whose body returns a Result must be added here.
bool is_sync(CommandId id) noexcept {
  switch (id) {
    case CommandId::desktop_platform:
    case CommandId::lobby_open:
    case CommandId::lobby_send:
    case CommandId::lobby_close:
    case CommandId::cancel_call:
      return true;
    default:
      return false;
  }
}

}  // namespace corvanta::app
