/*
 * Builds the vault under shared ownership, which its shared_from_this base needs.
 */
#include "vault/vault.h"

namespace corvanta::vault {

std::shared_ptr<Vault> make_vault(Runtime& runtime, std::shared_ptr<platform::Keychain> keychain) {
  return std::make_shared<Vault>(runtime, std::move(keychain));
}

}  // namespace corvanta::vault
