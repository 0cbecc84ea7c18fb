#pragma once

#include <memory>

#include "common/runtime.h"

namespace corvanta::platform {
class Keychain;
}

namespace corvanta::vault {

// The vault state: the session cache and the master key (empty at start).
class Vault {};

inline std::shared_ptr<Vault> make_vault(Runtime&, std::shared_ptr<platform::Keychain>) {
  return std::make_shared<Vault>();
}

}  // namespace corvanta::vault
