#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace corvanta {

using Json = nlohmann::json;                // objects written with sorted keys
using OrderedJson = nlohmann::ordered_json; // fixed records keep their field order

enum class DuplicateKeys { refuse, allow };

// Parses JSON text. The error is the reader's description of the fault (for duplicate keys it names
// the key: "duplicate field `x`"). Nesting deeper than 128 arrays/objects is refused.
Result<Json, std::string> parse_json(std::string_view text,
                                     DuplicateKeys duplicates = DuplicateKeys::refuse);

// Serialises without ever throwing: invalid UTF-8 in strings is replaced by U+FFFD.
std::string dump_json(const Json& value) noexcept;
std::string dump_json(const OrderedJson& value) noexcept;

// "invalid type: <what value is>, expected <expected>", e.g. `expected` = "a boolean"; for decoders
// of records that read fields themselves.
std::string describe_invalid_type(const Json& value, std::string_view expected);

// Reads the fields of one JSON object strictly. Every accessor fails with a reader-style description
// ("missing field `x`", "invalid type: integer `5`, expected a string", ...). `finish()` refuses
// keys that no accessor asked for, for records that deny unknown fields. The reader points into
// `value`, which must outlive it. Integers are refused when written as floating point (1.0) or
// outside [min, max]; a missing or null optional string reads as nullopt; `has` does not count as
// reading the key.
class ObjectReader {
 public:
  static Result<ObjectReader, std::string> of(const Json& value);

  Result<std::string, std::string> string(std::string_view key);
  Result<std::optional<std::string>, std::string> optional_string(std::string_view key);
  Result<bool, std::string> boolean(std::string_view key);
  Result<std::int64_t, std::string> integer(std::string_view key, std::int64_t min, std::int64_t max);
  Result<const Json*, std::string> value(std::string_view key);
  bool has(std::string_view key) const;

  // Fails naming the first key that no accessor read ("unknown field `x`").
  Status<std::string> finish() const;

 private:
  explicit ObjectReader(const Json* object) : object_(object) {}
  const Json* object_;
  std::set<std::string, std::less<>> seen_;
};

}  // namespace corvanta
