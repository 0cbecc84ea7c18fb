#pragma once

#include <cstdint>
#include <string>

#include "common/bytes.h"
#include "common/json.h"
#include "common/result.h"
#include "store/store.h"

namespace corvanta::store {

enum class StoreOp {
  directory,
  list,
  exists,
  read_text,
  read_bytes,
  write_text,
  write_bytes,
  append,
  move,
  move_if_absent,
  remove,
  capacity,
};

// One file-tree operation. `text` is used by writeText, writeBytes (base64) and append; `to` by move
// and moveIfAbsent.
struct StoreRequest {
  StoreOp op = StoreOp::exists;
  std::string path;
  std::string text;
  std::string to;
};

inline constexpr std::size_t MAX_FILE_BYTES = 25'165'824;
inline constexpr std::size_t MAX_WRITE_BYTES_TEXT = 33'554'432;
inline constexpr std::size_t MAX_APPEND_TEXT = 8'388'608;
inline constexpr std::uint64_t MAX_CAPACITY_REPLY = 9'007'199'254'740'991;

// Runs one request in one transaction: everything it changes, or nothing.
Result<Json> handle_store_request(Store& store, const StoreRequest& request);

// The bytes of a byte file, outside any transaction.
Result<Bytes> read_store_bytes(Store& store, std::string_view path);

// Bytes available to an unprivileged user, clamped to the largest exact JSON integer.
std::uint64_t clamp_capacity(std::uint64_t fragment_size, std::uint64_t blocks_available) noexcept;

}  // namespace corvanta::store
