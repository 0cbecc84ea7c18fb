#pragma once

#include <cstdint>
#include <string_view>

#include <sqlite3.h>

#include "common/bytes.h"

namespace corvanta::store {

// One prepared statement, finalized when dropped. Every call answers false on a SQLite error.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool prepared() const noexcept { return stmt_ != nullptr; }
  bool bind_text(int index, std::string_view text);
  bool bind_blob(int index, ByteView data);
  bool bind_int(int index, std::int64_t value);

  enum class Step { row, done, error };
  Step step();
  // Runs to completion; false on an error or when a row comes back.
  bool run();

  std::int64_t column_int(int index);
  ByteView column_blob(int index);

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Executes SQL without parameters; false on an error.
bool execute(sqlite3* db, const char* sql);

}  // namespace corvanta::store
