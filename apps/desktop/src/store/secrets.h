#pragma once

#include <optional>
#include <string_view>

#include "common/bytes.h"
#include "common/result.h"
#include "store/store.h"

namespace corvanta::store {

// Statements on the `secrets` table for the vault. Each takes the store mutex for itself alone and
// runs in autocommit mode; a broken mutex or a SQLite error is "storage".
Result<std::optional<Bytes>> select_secret(Store& store, std::string_view key);
Result<bool> secrets_table_empty(Store& store);
Status<> put_secret(Store& store, std::string_view key, ByteView encrypted);
Status<> delete_secret(Store& store, std::string_view key);

}  // namespace corvanta::store
