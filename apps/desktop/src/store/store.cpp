/*
 * Opens the database and ties the connection's lifetime to a Store. open_store prepares the
 * directory, configures the connection, checks the schema version and only then runs the schema; a
 * failure closes the handle before returning.
 */
#include "store/store.h"

#include <system_error>

#include "store/schema.h"
#include "store/sqlite.h"

namespace corvanta::store {
namespace {

// NOMUTEX turns off SQLite's own locking of the connection, so threads depend on the Store's
// mutex.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
constexpr int kBusyTimeoutMs = 5000;
constexpr int kSchemaVersion = 1;

Result<std::shared_ptr<Store>, std::string> failure() { return Err(std::string("storage")); }

bool prepare_directory(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return false;
  // Replaces the permissions of an existing directory too, not just of a new one.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                               error);
  return !error;
}

bool read_user_version(sqlite3* db, std::int64_t& version) {
  Statement query(db, "PRAGMA user_version");
  if (query.step() != Statement::Step::row) return false;
  version = query.column_int(0);
  return true;
}

}  // namespace

Store::Store(std::filesystem::path directory, sqlite3* db, Runtime& runtime)
    : directory_(std::move(directory)), db_(db), connection_(Connection{db}), runtime_(runtime) {}

Store::~Store() { sqlite3_close_v2(db_); }

Result<std::shared_ptr<Store>, std::string> open_store(const std::filesystem::path& data_dir, Runtime& runtime) {
  if (!prepare_directory(data_dir)) return failure();
  auto path = (data_dir / "corvanta.sqlite3").string();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, kOpenFlags, nullptr) != SQLITE_OK) {
    // A failed open can still have allocated a handle, and closing a null one is harmless.
    sqlite3_close_v2(db);
    return failure();
  }
  std::int64_t version = 0;
  if (sqlite3_extended_result_codes(db, 1) != SQLITE_OK || sqlite3_busy_timeout(db, kBusyTimeoutMs) != SQLITE_OK ||
      !read_user_version(db, version) || version > kSchemaVersion || !execute(db, STORE_SCHEMA)) {
    sqlite3_close_v2(db);
    return failure();
  }
  return std::make_shared<Store>(data_dir, db, runtime);
}

}  // namespace corvanta::store
