#pragma once

#include <optional>
#include <string>

#include "common/channel.h"
#include "common/json.h"
#include "common/resolver.h"
#include "common/result.h"
#include "common/uuid.h"
#include "main/states.h"

// The body of every command, after its arguments are decoded. Each area's body is called from here;
// commands whose area is not part of the program yet answer "busy".
namespace corvanta::app::bodies {

// The window that made a call, by label.
struct WindowRef {
  std::string label;
};

// Records whose decoders belong to an area that is not wired yet arrive as the JSON object itself.
using PrivacyDevice = Json;
using Provider = Json;
using Operation = Json;
using StoreRequest = Json;
using Request = Json;

// Task bodies: run on the worker context and answer through the resolver.
void import_training(const WindowRef& window, Resolver resolver);
void save_calendar(const WindowRef& window, std::string calendar, Resolver resolver);
void save_backup_fit(const WindowRef& window, Uuid id, std::string body, std::string digest, Resolver resolver);
void save_fit(const WindowRef& window, store::Store& store, std::string path, Resolver resolver);
void keep_awake(const WindowRef& window, bool active, Resolver resolver);
void privacy_settings(PrivacyDevice device, Resolver resolver);
void open_link(std::string url, Resolver resolver);
void confirm_action(const WindowRef& window, std::string title, std::string message, std::string accept,
                    std::optional<std::string> cancel, Resolver resolver);
void secret_remove(store::Store& store, vault::Vault& vault, std::string key, Resolver resolver);
void secret_write(store::Store& store, vault::Vault& vault, std::string key, std::string value, Resolver resolver);
void share_invitation(const WindowRef& window, std::string message, Resolver resolver);
void secret_read(store::Store& store, vault::Vault& vault, std::string key, Resolver resolver);
void provider_sign_in(const WindowRef& window, backend::Backend& backend, vault::Vault& vault, std::string id,
                      Provider provider, Resolver resolver);
void ble_operation(ble::Ble& ble, Uuid owner, Operation request, Resolver resolver);
void ble_open(ble::Ble& ble, Uuid owner, ChannelPtr events, Resolver resolver);
void rider_call(backend::Backend& backend, vault::Vault& vault, std::string id, Request request, Resolver resolver);
void local_store(store::Store& store, StoreRequest request, Resolver resolver);

// Sync bodies: run on the main thread and answer at once.
Result<Json> desktop_platform();
Result<Json> lobby_close(lobby::Lobby& lobby, std::string id);
Result<Json> lobby_send(lobby::Lobby& lobby, vault::Vault& vault, std::string id, std::string data);
Result<Json> lobby_open(lobby::Lobby& lobby, backend::Backend& backend, std::string id, ChannelPtr events);
Result<Json> cancel_call(backend::Backend& backend, std::string id);

}  // namespace corvanta::app::bodies
