#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/poison_lock.h"
#include "common/runtime.h"
#include "common/uuid.h"
#include "lobby/outgoing_queue.h"

namespace corvanta::lobby {

// The one lobby connection: its socket id, the sending side of its queue and the joined topic.
// Dropping it closes the queue, which makes its socket task close the socket.
struct LobbyConnection {
  LobbyConnection(Uuid id, std::shared_ptr<OutgoingQueue> outgoing) : id(id), outgoing(std::move(outgoing)) {}
  ~LobbyConnection() { outgoing->close(); }
  LobbyConnection(const LobbyConnection&) = delete;
  LobbyConnection& operator=(const LobbyConnection&) = delete;

  Uuid id;
  std::shared_ptr<OutgoingQueue> outgoing;
  std::optional<std::string> topic;
};

// The managed state "lobby": a mutex over at most one connection.
class Lobby {
 public:
  explicit Lobby(Runtime& runtime) : runtime_(runtime) {}

  Runtime& runtime() noexcept { return runtime_; }
  PoisonableMutex<std::unique_ptr<LobbyConnection>>& slot() noexcept { return slot_; }

 private:
  Runtime& runtime_;
  PoisonableMutex<std::unique_ptr<LobbyConnection>> slot_;
};

std::shared_ptr<Lobby> make_lobby(Runtime& runtime);

}  // namespace corvanta::lobby
