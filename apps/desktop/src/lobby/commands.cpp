/*
 * Opens, feeds and closes the single lobby connection kept in the Lobby slot. Each command parses
 * the id first and then takes the slot's lock, reporting busy when that fails. Opening hands one
 * queue to both the slot and a new socket task, so messages can be queued before the socket is up.
 * Destroying a LobbyConnection is what tells its task to finish.
 */
#include "lobby/commands.h"

#include "lobby/messages.h"
#include "lobby/socket_task.h"
#include "vault/session_cache.h"

namespace corvanta::lobby {

std::shared_ptr<Lobby> make_lobby(Runtime& runtime) { return std::make_shared<Lobby>(runtime); }

Result<Json> lobby_open(Lobby& lobby, backend::Backend& backend, std::string id, ChannelPtr events) {
  const auto uuid = parse_uuid(id);
  if (!uuid) return CommandError::invalid;
  std::string url = realtime_socket_url(backend.project());
  auto outgoing = std::make_shared<OutgoingQueue>();
  std::unique_ptr<LobbyConnection> previous;
  {
    auto slot = lobby.slot().lock();
    if (!slot) return CommandError::busy;
    previous = std::exchange(**slot, std::make_unique<LobbyConnection>(*uuid, outgoing));
  }
  // The old connection's destructor closes its queue and runs the queue's waker, so it is
  // destroyed only after the slot's lock has been released.
  previous.reset();
  lobby.runtime().spawn([client = backend.shared_client(), url = std::move(url), outgoing, events]() mutable {
    start_lobby_socket_task(std::move(client), std::move(url), std::move(outgoing), std::move(events));
  });
  return Json(nullptr);
}

Result<Json> lobby_send(Lobby& lobby, vault::Vault& vault, std::string id, std::string data) {
  const auto uuid = parse_uuid(id);
  if (!uuid) return CommandError::invalid;
  auto slot = lobby.slot().lock();
  if (!slot) return CommandError::busy;
  LobbyConnection* connection = (**slot).get();
  // Rejects messages from a page still using a replaced or closed connection. Parsed ids are
  // compared, so a different text form of the same UUID still matches.
  if (connection == nullptr || connection->id != *uuid) return CommandError::cancelled;
  auto outgoing = rewrite_outgoing(data, connection->topic, [&vault](std::string_view handle) {
    return vault::bearer_for_access_handle(vault, handle);
  });
  if (!outgoing) return outgoing.error();
  connection->topic = std::move(outgoing->joined_topic);
  if (!connection->outgoing->push(std::move(outgoing->text))) return CommandError::busy;
  return Json(nullptr);
}

Result<Json> lobby_close(Lobby& lobby, std::string id) {
  const auto uuid = parse_uuid(id);
  if (!uuid) return CommandError::invalid;
  // Declared outside the locked block so that the connection is destroyed after unlocking. An id
  // that is not current changes nothing and still succeeds.
  std::unique_ptr<LobbyConnection> closing;
  {
    auto slot = lobby.slot().lock();
    if (!slot) return CommandError::busy;
    if (**slot != nullptr && (**slot)->id == *uuid) closing = std::move(**slot);
  }
  return Json(nullptr);
}

}  // namespace corvanta::lobby
