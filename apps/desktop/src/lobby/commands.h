#pragma once

#include <string>

#include "backend/backend.h"
#include "common/channel.h"
#include "common/json.h"
#include "common/result.h"
#include "lobby/lobby.h"
#include "vault/vault.h"

namespace corvanta::lobby {

// `lobby_open`: replaces the lobby connection with a new one streaming to `events`.
Result<Json> lobby_open(Lobby& lobby, backend::Backend& backend, std::string id, ChannelPtr events);

// `lobby_send`: checks, rewrites and queues one realtime message of the current connection.
Result<Json> lobby_send(Lobby& lobby, vault::Vault& vault, std::string id, std::string data);

// `lobby_close`: drops the connection when it is the one named.
Result<Json> lobby_close(Lobby& lobby, std::string id);

}  // namespace corvanta::lobby
