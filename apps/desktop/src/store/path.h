#pragma once

#include <cstddef>
#include <string_view>

#include "common/result.h"

namespace corvanta::store {

inline constexpr std::size_t MAX_PATH_BYTES = 640;
inline constexpr std::size_t MAX_COMPONENT_BYTES = 200;

// The empty path is the root; otherwise components of 1 to 200 bytes from A-Z, a-z, 0-9, "-", "." and
// "_" joined by "/", never "." or "..", at most 640 bytes in all. Anything else is "invalid".
Status<> validate_store_path(std::string_view path);

struct SplitPath {
  std::string_view parent;  // '' for a top-level entry
  std::string_view name;
};

// Validates and splits at the last "/"; the root is "invalid".
Result<SplitPath> split_store_path(std::string_view path);

}  // namespace corvanta::store
