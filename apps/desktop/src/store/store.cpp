#include "store/store.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace corvanta::store {

Store::Store(std::filesystem::path data_dir, sqlite3* db)
    : data_dir_(std::move(data_dir)), connection_(Connection{db}) {}

Store::~Store() {
  if (auto guard = connection_.lock()) sqlite3_close((*guard)->db);
}

Result<std::shared_ptr<Store>, std::string> open_store(const std::filesystem::path& data_dir, Runtime&) {
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  if (error) return Err{"cannot create " + data_dir.string() + ": " + error.message()};
  if (::chmod(data_dir.c_str(), 0700) != 0) return Err{"cannot restrict " + data_dir.string() + ": " + std::strerror(errno)};
  sqlite3* db = nullptr;
  std::string file = (data_dir / "corvanta.sqlite3").string();
  int rc = sqlite3_open_v2(file.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return Err{"cannot open " + file + ": " + message};
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  // Touch the schema so that a file that is not a database fails here.
  rc = sqlite3_exec(db, "PRAGMA user_version", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    return Err{"cannot read " + file + ": " + message};
  }
  return std::make_shared<Store>(data_dir, db);
}

}  // namespace corvanta::store
