#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "common/poison_lock.h"
#include "common/result.h"
#include "common/runtime.h"

struct sqlite3;

namespace corvanta::store {

// The managed state "store": the application data directory and the one SQLite connection to
// "corvanta.sqlite3" in it. Nothing touches the connection without holding its mutex; a holder that
// fails leaves the mutex broken and every later user answers "storage".
class Store : public std::enable_shared_from_this<Store> {
 public:
  struct Connection {
    sqlite3* db = nullptr;
  };

  Store(std::filesystem::path directory, sqlite3* db, Runtime& runtime);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::filesystem::path& directory() const noexcept { return directory_; }
  PoisonableMutex<Connection>& connection() noexcept { return connection_; }
  Runtime& runtime() noexcept { return runtime_; }

 private:
  std::filesystem::path directory_;
  sqlite3* db_;  // closed on destruction, also when the mutex is broken
  PoisonableMutex<Connection> connection_;
  Runtime& runtime_;
};

// Creates the data directory (owner-only), opens or creates "corvanta.sqlite3" in it and brings its
// schema up to version 1. A database of a newer schema is refused and left untouched. The error text
// is "storage".
Result<std::shared_ptr<Store>, std::string> open_store(const std::filesystem::path& data_dir, Runtime& runtime);

}  // namespace corvanta::store
