/*
 * Reads and writes encrypted values by key in the `secrets` table, storing the bytes as given.
 * Each function locks the connection before preparing its statement, so the statement is finalized
 * while the lock is still held. Callers must not hold that lock already.
 */
#include "store/secrets.h"

#include "store/sqlite.h"

namespace corvanta::store {

Result<std::optional<Bytes>> select_secret(Store& store, std::string_view key) {
  auto guard = store.connection().lock();
  if (!guard) return CommandError::storage;
  Statement query((*guard)->db, "SELECT encrypted FROM secrets WHERE key=?");
  if (!query.bind_text(1, key)) return CommandError::storage;
  switch (query.step()) {
    case Statement::Step::row: {
      auto data = query.column_blob(0);
      // Copied out because the column's memory belongs to the statement, which ends with this
      // function. A missing key answers an empty optional, not an error.
      return std::optional<Bytes>(Bytes(data.begin(), data.end()));
    }
    case Statement::Step::done:
      return std::optional<Bytes>();
    default:
      return CommandError::storage;
  }
}

Result<bool> secrets_table_empty(Store& store) {
  auto guard = store.connection().lock();
  if (!guard) return CommandError::storage;
  // This query yields one row even for an empty table, holding 1 when there are no secrets.
  Statement query((*guard)->db, "SELECT NOT EXISTS(SELECT 1 FROM secrets)");
  if (query.step() != Statement::Step::row) return CommandError::storage;
  return query.column_int(0) != 0;
}

Status<> put_secret(Store& store, std::string_view key, ByteView encrypted) {
  auto guard = store.connection().lock();
  if (!guard) return CommandError::storage;
  Statement insert((*guard)->db, "INSERT OR REPLACE INTO secrets(key,encrypted) VALUES(?1,?2)");
  if (!insert.bind_text(1, key) || !insert.bind_blob(2, encrypted) || !insert.run()) return CommandError::storage;
  return ok_status();
}

// Succeeds even when the key has no row.
Status<> delete_secret(Store& store, std::string_view key) {
  auto guard = store.connection().lock();
  if (!guard) return CommandError::storage;
  Statement remove((*guard)->db, "DELETE FROM secrets WHERE key=?");
  if (!remove.bind_text(1, key) || !remove.run()) return CommandError::storage;
  return ok_status();
}

}  // namespace corvanta::store
