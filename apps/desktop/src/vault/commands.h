#pragma once

#include <string>
#include <string_view>

#include "common/json.h"
#include "common/resolver.h"
#include "common/result.h"
#include "store/store.h"
#include "vault/vault.h"

namespace corvanta::vault {

inline constexpr std::size_t MAX_SECRET_VALUE = 524'288;

// The bodies of the secret commands; they block (keychain, SQLite) and answer the reply value.
Result<Json> read_secret(store::Store& store, Vault& vault, std::string_view name);
Result<Json> write_secret(store::Store& store, Vault& vault, std::string_view name, std::string_view value);
Result<Json> remove_secret(store::Store& store, Vault& vault, std::string_view name);

// `secret_read`, `secret_write`, `secret_remove`: run the bodies on the blocking pool and answer.
void secret_read(store::Store& store, Vault& vault, std::string key, Resolver resolver);
void secret_write(store::Store& store, Vault& vault, std::string key, std::string value, Resolver resolver);
void secret_remove(store::Store& store, Vault& vault, std::string key, Resolver resolver);

}  // namespace corvanta::vault
