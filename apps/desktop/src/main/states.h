#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "ble/ble.h"
#include "lobby/lobby.h"
#include "store/store.h"
#include "vault/vault.h"

namespace corvanta::app {

// The five managed states. Each is registered once during setup, in the order of the members, and
// lives until the process ends; commands get shared references.
class States {
 public:
  bool add(std::shared_ptr<store::Store> value) { return put(store_, std::move(value), "store"); }
  bool add(std::shared_ptr<ble::Ble> value) { return put(ble_, std::move(value), "ble"); }
  bool add(std::shared_ptr<lobby::Lobby> value) { return put(lobby_, std::move(value), "lobby"); }
  bool add(std::shared_ptr<backend::Backend> value) { return put(backend_, std::move(value), "backend"); }
  bool add(std::shared_ptr<vault::Vault> value) { return put(vault_, std::move(value), "vault"); }

  const std::shared_ptr<store::Store>& store() const noexcept { return store_; }
  const std::shared_ptr<ble::Ble>& ble() const noexcept { return ble_; }
  const std::shared_ptr<lobby::Lobby>& lobby() const noexcept { return lobby_; }
  const std::shared_ptr<backend::Backend>& backend() const noexcept { return backend_; }
  const std::shared_ptr<vault::Vault>& vault() const noexcept { return vault_; }

  // Argument keys of the registered states, in registration order.
  const std::vector<std::string>& registered() const noexcept { return registered_; }

 private:
  template <class T>
  bool put(std::shared_ptr<T>& slot, std::shared_ptr<T> value, const char* key) {
    if (slot != nullptr || value == nullptr) return false;
    slot = std::move(value);
    registered_.emplace_back(key);
    return true;
  }

  std::shared_ptr<store::Store> store_;
  std::shared_ptr<ble::Ble> ble_;
  std::shared_ptr<lobby::Lobby> lobby_;
  std::shared_ptr<backend::Backend> backend_;
  std::shared_ptr<vault::Vault> vault_;
  std::vector<std::string> registered_;
};

}  // namespace corvanta::app
