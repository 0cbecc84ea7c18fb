#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvanta::app {

enum class CommandId : std::uint8_t {
  import_training,
  save_calendar,
  save_backup_fit,
  save_fit,
  keep_awake,
  privacy_settings,
  open_link,
  confirm_action,
  desktop_platform,
  secret_remove,
  secret_write,
  share_invitation,
  secret_read,
  provider_sign_in,
  lobby_close,
  lobby_send,
  lobby_open,
  ble_operation,
  ble_open,
  cancel_call,
  rider_call,
  local_store,
};

inline constexpr std::size_t kCommandCount = 22;

// Byte-exact match of a command name: a length test, then the names of that length.
std::optional<CommandId> match_command(std::string_view name) noexcept;
std::string_view command_name(CommandId id) noexcept;
// The five commands that run on the main thread.
bool is_sync(CommandId id) noexcept;

}  // namespace corvanta::app
