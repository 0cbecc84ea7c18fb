#pragma once

#include <memory>
#include <optional>

#include "common/poison_lock.h"
#include "common/runtime.h"
#include "common/secure_buffer.h"
#include "platform/keychain.h"
#include "vault/session_cache.h"

namespace corvanta::vault {

// What the vault mutex guards: the session cache and the master key once read or created.
struct VaultState {
  SessionCache cache;
  std::optional<SecureBytes> master_key;
};

// The managed state "vault". A holder that fails leaves the mutex broken; every later operation
// answers "credential".
class Vault : public std::enable_shared_from_this<Vault> {
 public:
  Vault(Runtime& runtime, std::shared_ptr<platform::Keychain> keychain)
      : runtime_(runtime), keychain_(std::move(keychain)) {}

  Runtime& runtime() noexcept { return runtime_; }
  platform::Keychain& keychain() noexcept { return *keychain_; }
  PoisonableMutex<VaultState>& state() noexcept { return state_; }

 private:
  Runtime& runtime_;
  std::shared_ptr<platform::Keychain> keychain_;
  PoisonableMutex<VaultState> state_;
};

std::shared_ptr<Vault> make_vault(Runtime& runtime, std::shared_ptr<platform::Keychain> keychain);

}  // namespace corvanta::vault
