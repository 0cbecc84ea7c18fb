/*
 * Settles commands at once: `desktop_platform` returns a fixed string and the other bodies answer
 * with the busy error. Bodies that take a Resolver reject it before they return, and the sync ones
 * hand back a Result for their caller to deliver. No body touches the states it is given.
 */
#include "main/bodies.h"

namespace corvanta::app::bodies {

// The return type is void, so the resolver is the only way to answer, and a body has to settle it
// on each path.
void import_training(const WindowRef&, Resolver resolver) { resolver.reject(CommandError::busy); }
void save_calendar(const WindowRef&, std::string, Resolver resolver) { resolver.reject(CommandError::busy); }
void save_backup_fit(const WindowRef&, Uuid, std::string, std::string, Resolver resolver) {
  resolver.reject(CommandError::busy);
}
void save_fit(const WindowRef&, store::Store&, std::string, Resolver resolver) { resolver.reject(CommandError::busy); }
void keep_awake(const WindowRef&, bool, Resolver resolver) { resolver.reject(CommandError::busy); }
// `PrivacyDevice`, `Provider`, `Operation`, `StoreRequest` and `Request` are all aliases of Json,
// so the compiler does not notice one passed in place of another.
void privacy_settings(PrivacyDevice, Resolver resolver) { resolver.reject(CommandError::busy); }
void open_link(std::string, Resolver resolver) { resolver.reject(CommandError::busy); }
void confirm_action(const WindowRef&, std::string, std::string, std::string, std::optional<std::string>,
                    Resolver resolver) {
  resolver.reject(CommandError::busy);
}
void secret_remove(store::Store&, vault::Vault&, std::string, Resolver resolver) { resolver.reject(CommandError::busy); }
void secret_write(store::Store&, vault::Vault&, std::string, std::string, Resolver resolver) {
  resolver.reject(CommandError::busy);
}
void share_invitation(const WindowRef&, std::string, Resolver resolver) { resolver.reject(CommandError::busy); }
void secret_read(store::Store&, vault::Vault&, std::string, Resolver resolver) { resolver.reject(CommandError::busy); }
void provider_sign_in(const WindowRef&, backend::Backend&, vault::Vault&, std::string, Provider, Resolver resolver) {
  resolver.reject(CommandError::busy);
}
void ble_operation(ble::Ble&, Uuid, Operation, Resolver resolver) { resolver.reject(CommandError::busy); }
// The channel is released on return without a message having been sent on it.
void ble_open(ble::Ble&, Uuid, ChannelPtr, Resolver resolver) { resolver.reject(CommandError::busy); }
void rider_call(backend::Backend&, vault::Vault&, std::string, Request, Resolver resolver) {
  resolver.reject(CommandError::busy);
}
void local_store(store::Store&, StoreRequest, Resolver resolver) { resolver.reject(CommandError::busy); }

Result<Json> desktop_platform() { return Json("macos"); }
// The error converts to a failed Result; with no resolver here, returning it is the whole answer.
Result<Json> lobby_close(lobby::Lobby&, std::string) { return CommandError::busy; }
Result<Json> lobby_send(lobby::Lobby&, vault::Vault&, std::string, std::string) { return CommandError::busy; }
Result<Json> lobby_open(lobby::Lobby&, backend::Backend&, std::string, ChannelPtr) { return CommandError::busy; }
Result<Json> cancel_call(backend::Backend&, std::string) { return CommandError::busy; }

}  // namespace corvanta::app::bodies
