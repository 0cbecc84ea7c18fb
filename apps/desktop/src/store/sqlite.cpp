/*
 * Wraps SQLite statements so that failures surface as plain return values. A statement that failed
 * to prepare keeps a null handle, and later binds and steps then fail, so callers can chain calls
 * and check at the end.
 */
#include "store/sqlite.h"

namespace corvanta::store {
namespace {

// SQLite binds a null pointer as NULL, also for a length of zero; empty values need a real pointer.
constexpr char kEmpty[] = "";

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

bool Statement::bind_text(int index, std::string_view text) {
  // SQLITE_STATIC makes SQLite keep this pointer without copying, so the caller's buffer must stay
  // alive and unchanged until the statement is done with it.
  const char* data = text.empty() ? kEmpty : text.data();
  return stmt_ != nullptr &&
         sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
}

bool Statement::bind_blob(int index, ByteView data) {
  const void* bytes = data.empty() ? static_cast<const void*>(kEmpty) : data.data();
  return stmt_ != nullptr && sqlite3_bind_blob64(stmt_, index, bytes, data.size(), SQLITE_STATIC) == SQLITE_OK;
}

bool Statement::bind_int(int index, std::int64_t value) {
  return stmt_ != nullptr && sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

Statement::Step Statement::step() {
  if (stmt_ == nullptr) return Step::error;
  switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW:
      return Step::row;
    case SQLITE_DONE:
      return Step::done;
    default:
      return Step::error;
  }
}

bool Statement::run() { return step() == Step::done; }

// Column values may be read only after step() answered `row`.
std::int64_t Statement::column_int(int index) { return sqlite3_column_int64(stmt_, index); }

// The view points into SQLite's memory and ends with the next step or the statement's destruction.
// A zero-length blob comes back as a null pointer and yields an empty view.
ByteView Statement::column_blob(int index) {
  const void* data = sqlite3_column_blob(stmt_, index);
  auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index));
  if (data == nullptr) return {};
  return {static_cast<const std::uint8_t*>(data), size};
}

bool execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

}  // namespace corvanta::store
