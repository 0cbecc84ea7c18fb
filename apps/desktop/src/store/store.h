#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <sqlite3.h>

#include "common/poison_lock.h"
#include "common/result.h"
#include "common/runtime.h"

namespace corvanta::store {

// The application data directory and the one connection to "corvanta.sqlite3".
class Store {
 public:
  struct Connection {
    sqlite3* db = nullptr;
  };

  Store(std::filesystem::path data_dir, sqlite3* db);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::filesystem::path& data_dir() const noexcept { return data_dir_; }
  PoisonableMutex<Connection>& connection() noexcept { return connection_; }

 private:
  std::filesystem::path data_dir_;
  PoisonableMutex<Connection> connection_;
};

// Creates the data directory (owner-only) and opens the database file in it.
Result<std::shared_ptr<Store>, std::string> open_store(const std::filesystem::path& data_dir, Runtime& runtime);

}  // namespace corvanta::store
