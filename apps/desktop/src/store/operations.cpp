/*
 * Maps file-tree requests onto rows of the `files` table, with appended text held in separate
 * `chunks` rows. handle_store_request locks the connection, opens a transaction, dispatches
 * through run_operation, and commits only when that answers a value; an error rolls everything
 * back. The helpers can therefore return an error after a partial write, but they rely on the
 * caller already holding the connection's mutex. read_store_bytes takes the same lock and goes
 * straight to select_bytes.
 */
#include <optional>
#include <string_view>

#include <sys/statvfs.h>

#include "store/path.h"
#include "store/request.h"
#include "store/sqlite.h"
#include "store/utf8.h"

namespace corvanta::store {
namespace {

// Stored as integers in `files.kind`. The SQL below repeats the values as literals and the
// schema's CHECK lists them, so renumbering would misread existing rows.
enum class FileKind : std::int64_t { directory = 0, text = 1, bytes = 2 };

// Separates three outcomes: an error, an empty optional when no row has this path, and the kind
// when one does. The empty path finds the root row that the schema inserts, so it answers
// directory.
Result<std::optional<FileKind>> lookup_kind(sqlite3* db, std::string_view path) {
  if (auto valid = validate_store_path(path); !valid) return valid.error();
  Statement query(db, "SELECT kind FROM files WHERE path=?");
  if (!query.bind_text(1, path)) return CommandError::storage;
  switch (query.step()) {
    case Statement::Step::row:
      // The cast needs no range check because the table's CHECK admits only 0, 1 and 2.
      return std::optional<FileKind>(static_cast<FileKind>(query.column_int(0)));
    case Statement::Step::done:
      return std::optional<FileKind>();
    default:
      return CommandError::storage;
  }
}

Status<> require_directory(sqlite3* db, std::string_view path) {
  auto kind = lookup_kind(db, path);
  if (!kind) return kind.error();
  // An empty optional compares unequal to a value, so a missing path is refused here just like a
  // file.
  if (*kind != FileKind::directory) return CommandError::storage;
  return ok_status();
}

// Creates or overwrites a file whose parent directory must already exist: "a/b.txt" needs a
// directory row "a", while "b.txt" needs only the root. A directory is never replaced by a file.
Status<> write_store_file(sqlite3* db, std::string_view path, FileKind kind, ByteView data) {
  auto split = split_store_path(path);
  if (!split) return split.error();
  if (data.size() > MAX_FILE_BYTES) return CommandError::invalid;
  auto existing = lookup_kind(db, path);
  if (!existing) return existing.error();
  if (*existing == FileKind::directory) return CommandError::invalid;
  if (auto parent = require_directory(db, split->parent); !parent) return CommandError::storage;
  // REPLACE deletes the old row first, and ON DELETE CASCADE takes its chunks along. Without that,
  // text appended to the earlier file would be left behind.
  Statement insert(db, "INSERT OR REPLACE INTO files(path,parent,name,kind,data) VALUES(?,?,?,?,?)");
  if (!insert.bind_text(1, path) || !insert.bind_text(2, split->parent) || !insert.bind_text(3, split->name) ||
      !insert.bind_int(4, static_cast<std::int64_t>(kind)) || !insert.bind_blob(5, data) || !insert.run()) {
    return CommandError::storage;
  }
  return ok_status();
}

// Renames within one directory: "a/x" to "a/y" is accepted, "a/x" to "b/y" is invalid. Without
// `overwrite`, a missing source or an existing target answers false; with it, a missing source is
// an error and the target is replaced.
Result<bool> move_store_file(sqlite3* db, std::string_view source, std::string_view target, bool overwrite) {
  auto to = split_store_path(target);
  if (!to) return to.error();
  auto from = split_store_path(source);
  if (!from) return from.error();
  // Equal paths must be refused before the DELETE below, which would otherwise remove the source
  // itself.
  if (from->parent != to->parent || source == target) return CommandError::invalid;
  auto source_kind = lookup_kind(db, source);
  if (!source_kind) return source_kind.error();
  auto target_kind = lookup_kind(db, target);
  if (!target_kind) return target_kind.error();

  if (*source_kind == FileKind::directory || *target_kind == FileKind::directory) return CommandError::invalid;
  if (!source_kind->has_value()) {
    if (overwrite) return CommandError::storage;
    return false;
  }
  if (target_kind->has_value() && !overwrite) return false;

  // `path` is UNIQUE, so the target row has to go before the source can take its path. Deleting a
  // target that doesn't exist still succeeds.
  Statement remove(db, "DELETE FROM files WHERE path=?");
  if (!remove.bind_text(1, target) || !remove.run()) return CommandError::storage;
  // Updating in place keeps the row's id, so its chunks stay attached to the renamed file.
  Statement rename(db, "UPDATE files SET path=?1, name=?2 WHERE path=?3");
  if (!rename.bind_text(1, target) || !rename.bind_text(2, to->name) || !rename.bind_text(3, source) ||
      !rename.run()) {
    return CommandError::storage;
  }
  return true;
}

// Creates the directory and its missing ancestors, one prefix at a time. For "a/b" it inserts path
// "a" with parent "" and name "a", then path "a/b" with parent "a" and name "b". The empty path
// skips the loop and succeeds, since the root exists already.
Result<Json> make_directory(sqlite3* db, std::string_view path) {
  if (auto valid = validate_store_path(path); !valid) return valid.error();
  std::string_view previous;
  std::size_t start = 0;
  while (start < path.size()) {
    auto slash = path.find('/', start);
    auto end = slash == std::string_view::npos ? path.size() : slash;
    auto prefix = path.substr(0, end);
    auto component = path.substr(start, end - start);
    Statement insert(db,
                     "INSERT OR IGNORE INTO files(path,parent,name,kind,data)\n"
                     "                         VALUES (?1,?2,?3,0,x'')");
    if (!insert.bind_text(1, prefix) || !insert.bind_text(2, previous) || !insert.bind_text(3, component) ||
        !insert.run()) {
      return CommandError::storage;
    }
    // OR IGNORE leaves an existing row alone, so the kind is read back to catch a file standing
    // where a directory is needed.
    auto kind = lookup_kind(db, prefix);
    if (!kind) return kind.error();
    if (*kind != FileKind::directory) return CommandError::storage;
    previous = prefix;
    // After the last component `end` is path.size(), so this steps past the end and stops the
    // loop.
    start = end + 1;
  }
  return nullptr;
}

Result<Json> list_directory(sqlite3* db, std::string_view path) {
  if (auto dir = require_directory(db, path); !dir) return dir.error();
  // Matches direct children only. The root's own parent is NULL rather than '', so listing the
  // root doesn't return the root itself.
  Statement query(db, "SELECT name FROM files WHERE parent=? ORDER BY name");
  if (!query.bind_text(1, path)) return CommandError::storage;
  Json names = Json::array();
  while (true) {
    auto step = query.step();
    if (step == Statement::Step::done) return names;
    if (step == Statement::Step::error) return CommandError::storage;
    auto name = query.column_blob(0);
    names.push_back(std::string(name.begin(), name.end()));
  }
}

// Joins the text in the file's own row with its chunks. Ascending chunk ids give the order in
// which they were appended.
Result<Json> read_text(sqlite3* db, std::string_view path) {
  if (auto valid = validate_store_path(path); !valid) return valid.error();
  Statement file(db, "SELECT id,data FROM files WHERE path=? AND kind=1");
  if (!file.bind_text(1, path) || file.step() != Statement::Step::row) return CommandError::storage;
  std::string text;
  auto head = file.column_blob(1);
  text.assign(head.begin(), head.end());
  Statement chunks(db, "SELECT data FROM chunks WHERE file=? ORDER BY id");
  // `file` is still positioned on its row, so the id can be read while the second statement is
  // prepared.
  if (!chunks.bind_int(1, file.column_int(0))) return CommandError::storage;
  while (true) {
    auto step = chunks.step();
    if (step == Statement::Step::done) break;
    if (step == Statement::Step::error) return CommandError::storage;
    auto chunk = chunks.column_blob(0);
    text.append(chunk.begin(), chunk.end());
  }
  // Checked on the joined text, so a character split between two chunks still passes.
  if (!valid_utf8(as_bytes(text))) return CommandError::storage;
  return Json(std::move(text));
}

// A missing path, a directory and a text file all yield no row here and answer the same storage
// error.
Result<Bytes> select_bytes(sqlite3* db, std::string_view path) {
  if (auto valid = validate_store_path(path); !valid) return valid.error();
  Statement query(db, "SELECT data FROM files WHERE path=? AND kind=2");
  if (!query.bind_text(1, path) || query.step() != Statement::Step::row) return CommandError::storage;
  auto data = query.column_blob(0);
  return Bytes(data.begin(), data.end());
}

Result<Json> write_bytes(sqlite3* db, std::string_view path, std::string_view text) {
  // Bounds the input before decoding. Base64 turns 4 characters into 3 bytes, so 33,554,432
  // characters decode to at most 25,165,824 bytes, exactly MAX_FILE_BYTES.
  if (text.size() > MAX_WRITE_BYTES_TEXT) return CommandError::invalid;
  auto bytes = base64_decode(text);
  if (!bytes) return CommandError::invalid;
  if (auto written = write_store_file(db, path, FileKind::bytes, *bytes); !written) return written.error();
  return nullptr;
}

// Adds a chunk instead of rewriting the file's data, creating an empty text file first when the
// path is absent.
Result<Json> append_text(sqlite3* db, std::string_view path, std::string_view text) {
  if (text.size() > MAX_APPEND_TEXT) return CommandError::invalid;
  auto kind = lookup_kind(db, path);
  if (!kind) return kind.error();
  if (!kind->has_value()) {
    if (auto created = write_store_file(db, path, FileKind::text, {}); !created) return created.error();
  }
  Statement insert(db,
                   "INSERT INTO chunks(file,data)\n"
                   "                     SELECT id,?2 FROM files WHERE path=?1 AND kind=1");
  if (!insert.bind_text(1, path) || !insert.bind_blob(2, as_bytes(text)) || !insert.run()) {
    return CommandError::storage;
  }
  // The INSERT takes its file id from a SELECT restricted to text files. For a directory or byte
  // file it succeeds but inserts nothing, which only the change count reveals.
  if (sqlite3_changes64(db) != 1) return CommandError::storage;
  return nullptr;
}

// Removes an entry and, for a directory, everything below it; chunks follow by cascade. Splitting
// first refuses the root, and a path that doesn't exist counts as removed.
Result<Json> remove_entry(sqlite3* db, std::string_view path) {
  if (auto split = split_store_path(path); !split) return split.error();
  // Removing "a" matches "a/b" and "a/b/c" but not "ab". Validated paths can't contain the GLOB
  // characters "*", "?" or "[", so the prefix matches literally.
  Statement remove(db, "DELETE FROM files WHERE path=?1 OR path GLOB (?1||'/*')");
  if (!remove.bind_text(1, path) || !remove.run()) return CommandError::storage;
  return nullptr;
}

Result<Json> capacity(const Store& store, std::string_view path) {
  if (!path.empty()) return CommandError::invalid;
  // The `struct` keyword is required because a function has the same name.
  struct statvfs info {};
  if (statvfs(store.directory().c_str(), &info) != 0) return CommandError::storage;
  return clamp_capacity(info.f_frsize, info.f_bavail);
}

Result<Json> run_operation(Store& store, sqlite3* db, const StoreRequest& request) {
  switch (request.op) {
    case StoreOp::directory:
      return make_directory(db, request.path);
    case StoreOp::list:
      return list_directory(db, request.path);
    case StoreOp::exists: {
      auto kind = lookup_kind(db, request.path);
      if (!kind) return kind.error();
      return kind->has_value();
    }
    case StoreOp::read_text:
      return read_text(db, request.path);
    case StoreOp::read_bytes: {
      auto bytes = select_bytes(db, request.path);
      if (!bytes) return bytes.error();
      return base64_encode(*bytes);
    }
    case StoreOp::write_text: {
      auto written = write_store_file(db, request.path, FileKind::text, as_bytes(request.text));
      if (!written) return written.error();
      return nullptr;
    }
    case StoreOp::write_bytes:
      return write_bytes(db, request.path, request.text);
    case StoreOp::append:
      return append_text(db, request.path, request.text);
    case StoreOp::move: {
      // With `overwrite` set, move_store_file answers true or an error, so its value can be
      // dropped.
      auto moved = move_store_file(db, request.path, request.to, true);
      if (!moved) return moved.error();
      return nullptr;
    }
    case StoreOp::move_if_absent: {
      auto moved = move_store_file(db, request.path, request.to, false);
      if (!moved) return moved.error();
      return *moved;
    }
    case StoreOp::remove:
      return remove_entry(db, request.path);
    case StoreOp::capacity:
      return capacity(store, request.path);
  }
  return CommandError::invalid;
}

void rollback_if_open(sqlite3* db) {
  // SQLite ends the transaction itself on some errors, and a ROLLBACK would then fail. Autocommit
  // is off only while a transaction is open.
  if (sqlite3_get_autocommit(db) == 0) execute(db, "ROLLBACK");
}

}  // namespace

std::uint64_t clamp_capacity(std::uint64_t fragment_size, std::uint64_t blocks_available) noexcept {
  // The product of two 64-bit values can exceed 64 bits, so it is formed in 128. With 4096-byte
  // fragments, 2^41 blocks make 2^53 bytes, one above the limit, and are clamped to 2^53 - 1.
  const unsigned __int128 bytes = static_cast<unsigned __int128>(fragment_size) * blocks_available;
  return bytes > MAX_CAPACITY_REPLY ? MAX_CAPACITY_REPLY : static_cast<std::uint64_t>(bytes);
}

Result<Json> handle_store_request(Store& store, const StoreRequest& request) {
  auto guard = store.connection().lock();
  if (!guard) return CommandError::storage;
  sqlite3* db = (*guard)->db;
  if (!execute(db, "BEGIN DEFERRED")) {
    rollback_if_open(db);
    return CommandError::storage;
  }
  auto reply = run_operation(store, db, request);
  if (!reply) {
    rollback_if_open(db);
    return reply;
  }
  const bool committed = execute(db, "COMMIT");
  // A failed COMMIT can leave the transaction open, which would make the next BEGIN on this shared
  // connection fail. After a successful one this does nothing.
  rollback_if_open(db);
  if (!committed) return CommandError::storage;
  return reply;
}

Result<Bytes> read_store_bytes(Store& store, std::string_view path) {
  auto guard = store.connection().lock();
  if (!guard) return CommandError::storage;
  return select_bytes((*guard)->db, path);
}

}  // namespace corvanta::store
