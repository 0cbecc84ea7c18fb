/*
 * Turns call arguments into typed values. The readers fetch the value through `required`, check
 * its JSON type before converting, and return faults as text built by `fail`, so bad input gives
 * an error result instead of a JSON exception. The reader keeps a view of the command and a
 * reference to the payload, so both must outlive it.
 */
#include "main/args.h"

namespace corvanta::app {

// Key `url` of `open_link` with reason "x" gives: invalid args `url` for command `open_link`: x.
std::string ArgReader::fail(std::string_view key, std::string_view reason) const {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command_).append("`: ").append(reason);
  return text;
}

// The pointer leads into the payload's object and is valid only while that object is unchanged. A
// null value counts as present and is left to the caller's type check.
Result<const Json*, std::string> ArgReader::required(std::string_view key) const {
  // Tested first because a bytes payload leaves the object empty, which would otherwise be
  // reported as a missing key.
  if (payload_.raw_bytes) {
    return Err{fail(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                             " but the IPC call used a bytes payload")};
  }
  auto it = payload_.object.find(key);
  if (it == payload_.object.end()) {
    return Err{fail(key, "command " + std::string(command_) + " missing required key " + std::string(key))};
  }
  return &*it;
}

Result<std::string, std::string> ArgReader::string(std::string_view key) const {
  Result<const Json*, std::string> value = required(key);
  if (!value) return Err{value.error()};
  if (!(*value)->is_string()) return Err{fail(key, describe_invalid_type(**value, "a string"))};
  return (*value)->get<std::string>();
}

Result<std::optional<std::string>, std::string> ArgReader::optional_string(std::string_view key) const {
  // A missing key and an explicit null both give an empty optional, while an empty string stays a
  // value. A bytes payload skips this exit and fails in `required`.
  if (!payload_.raw_bytes && !payload_.object.contains(key)) return std::optional<std::string>{};
  Result<const Json*, std::string> value = required(key);
  if (!value) return Err{value.error()};
  if ((*value)->is_null()) return std::optional<std::string>{};
  if (!(*value)->is_string()) return Err{fail(key, describe_invalid_type(**value, "a string or null"))};
  return std::optional<std::string>((*value)->get<std::string>());
}

Result<bool, std::string> ArgReader::boolean(std::string_view key) const {
  Result<const Json*, std::string> value = required(key);
  if (!value) return Err{value.error()};
  if (!(*value)->is_boolean()) return Err{fail(key, describe_invalid_type(**value, "a boolean"))};
  return (*value)->get<bool>();
}

Result<Uuid, std::string> ArgReader::uuid(std::string_view key) const {
  Result<const Json*, std::string> value = required(key);
  if (!value) return Err{value.error()};
  if (!(*value)->is_string()) return Err{fail(key, describe_invalid_type(**value, "a UUID string"))};
  std::optional<Uuid> parsed = parse_uuid((*value)->get_ref<const std::string&>());
  if (!parsed) return Err{fail(key, "invalid UUID text " + dump_json(**value))};
  return *parsed;
}

Result<ChannelPtr, std::string> ArgReader::channel(std::string_view key) const {
  Result<const Json*, std::string> value = required(key);
  if (!value) return Err{value.error()};
  const Json& ref = **value;
  // `end()` stands for a wrong shape as well as a wrong key. {"$channel":3} gives channel 3; a
  // second key, -1 or 3.5 is refused, and so is any reference when the reader has no factory.
  auto id = ref.is_object() && ref.size() == 1 ? ref.find("$channel") : ref.end();
  if (id == ref.end() || !id->is_number_integer() || id->get<std::int64_t>() < 0 || !channels_) {
    return Err{fail(key, "expected a channel reference, found " + dump_json(ref))};
  }
  return channels_(id->get<std::int64_t>());
}

}  // namespace corvanta::app
