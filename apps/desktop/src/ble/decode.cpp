/*
 * Turns a JSON request into a typed Operation or a text that says what is wrong with it.
 * decode_operation picks a table entry by the "op" tag, checks the key names, and then lets the
 * entry's decoder read the fields through Fields. The first problem found ends the decoding, so a
 * request with several mistakes reports just one.
 */
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "ble/commands.h"

namespace corvanta::ble {
namespace {

using Error = std::string;

// Names the JSON type and, for scalars, the value. Strings go through dump, so quotes and control
// characters in them appear escaped.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      return "string " + value.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// For the number 5 where text is needed this gives "invalid type: integer `5`, expected a string".
std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

// Reads the fields of one variant: every listed field is required, nothing else but "op" may appear.
class Fields {
 public:
  // Keeps references to the request and the name list, so both have to outlive this object.
  // decode_operation uses it only within one call, with names from the static table.
  Fields(const Json& object, std::string_view variant, const std::vector<std::string_view>& names)
      : object_(object), variant_(variant), names_(names) {}

  // Finds surplus keys only; missing ones show up later in field. An extra "x" in a scan request
  // gives "unknown field `x`, expected one of `service`, `scan` in struct variant
  // Operation::Scan".
  std::optional<Error> check_keys() const {
    for (const auto& [key, value] : object_.items()) {
      if (key == "op") continue;
      bool listed = false;
      for (auto name : names_) listed = listed || key == name;
      if (!listed) {
        std::string expected;
        for (auto name : names_) {
          if (!expected.empty()) expected += ", ";
          expected += "`" + std::string(name) + "`";
        }
        return "unknown field `" + key + "`, expected one of " + expected + " in struct variant Operation::" +
               std::string(variant_);
      }
    }
    return std::nullopt;
  }

  // The pointer leads into the request itself and is valid only as long as that is. A field set to
  // null counts as present and fails afterwards on its type.
  Result<const Json*, Error> field(std::string_view name) const {
    auto it = object_.find(name);
    if (it == object_.end()) {
      return Err(Error("missing field `" + std::string(name) + "` in struct variant Operation::" +
                       std::string(variant_)));
    }
    return &*it;
  }

  // Reports two different errors: a value that is not a string is an invalid type, and a string
  // parse_uuid rejects is an invalid value.
  Result<Uuid, Error> uuid(std::string_view name) const {
    auto value = field(name);
    if (!value) return Err(value.error());
    if (!(*value)->is_string()) return Err(invalid_type(**value, "UUID parsable string"));
    auto parsed = parse_uuid((*value)->get_ref<const std::string&>());
    if (!parsed) {
      return Err(Error("invalid value: " + describe(**value) + ", expected a UUID text at field `" +
                       std::string(name) + "`"));
    }
    return *parsed;
  }

  Result<std::string, Error> text(std::string_view name) const {
    auto value = field(name);
    if (!value) return Err(value.error());
    if (!(*value)->is_string()) return Err(invalid_type(**value, "a string"));
    return (*value)->get<std::string>();
  }

  // One bad element fails the whole list, and an empty array gives empty bytes. There is no upper
  // limit on the length here.
  Result<Bytes, Error> bytes(std::string_view name) const {
    auto value = field(name);
    if (!value) return Err(value.error());
    if (!(*value)->is_array()) return Err(invalid_type(**value, "a sequence"));
    Bytes out;
    out.reserve((*value)->size());
    for (const auto& element : **value) {
      // Whole numbers written as floats, such as 5.0, are refused too.
      if (!element.is_number_integer()) return Err(invalid_type(element, "u8"));
      // Unsigned values are compared as unsigned, because a very large one could turn negative as
      // int64_t. So 255 passes, while 256 and -1 are both reported as invalid values.
      if (element.is_number_unsigned() ? element.get<std::uint64_t>() > 255
                                       : (element.get<std::int64_t>() < 0 || element.get<std::int64_t>() > 255)) {
        return Err(Error("invalid value: integer `" + element.dump() + "`, expected u8"));
      }
      out.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
    }
    return out;
  }

 private:
  const Json& object_;
  std::string_view variant_;
  const std::vector<std::string_view>& names_;
};

// Declares var in the surrounding scope or returns the error from the enclosing function. It
// expands to several statements, so it cannot be the unbraced body of an if.
#define CORVANTA_TRY(var, expr)            \
  auto var##_result = (expr);              \
  if (!var##_result) return Err(var##_result.error()); \
  auto var = std::move(var##_result).value()

// Fields are read in the order written, which decides the error reported when several are missing
// or wrong.
Result<Operation, Error> decode_scan(const Fields& f) {
  CORVANTA_TRY(service, f.uuid("service"));
  CORVANTA_TRY(scan, f.uuid("scan"));
  return Operation{op::Scan{service, scan}};
}

Result<Operation, Error> decode_stop_scan(const Fields& f) {
  CORVANTA_TRY(scan, f.uuid("scan"));
  return Operation{op::StopScan{scan}};
}

// Serves connect, disconnect and discover, whose operations are all built from an id and a link.
template <class T>
Result<Operation, Error> decode_link(const Fields& f) {
  CORVANTA_TRY(id, f.text("id"));
  CORVANTA_TRY(link, f.uuid("link"));
  return Operation{T{std::move(id), link}};
}

Result<Operation, Error> decode_read(const Fields& f) {
  CORVANTA_TRY(id, f.text("id"));
  CORVANTA_TRY(link, f.uuid("link"));
  CORVANTA_TRY(service, f.uuid("service"));
  CORVANTA_TRY(characteristic, f.uuid("characteristic"));
  return Operation{op::Read{std::move(id), link, service, characteristic}};
}

Result<Operation, Error> decode_write(const Fields& f) {
  CORVANTA_TRY(id, f.text("id"));
  CORVANTA_TRY(link, f.uuid("link"));
  CORVANTA_TRY(service, f.uuid("service"));
  CORVANTA_TRY(characteristic, f.uuid("characteristic"));
  CORVANTA_TRY(bytes, f.bytes("bytes"));
  return Operation{op::Write{std::move(id), link, service, characteristic, std::move(bytes)}};
}

#undef CORVANTA_TRY

// Ties the tag in the request to the name used in messages, the allowed fields and the decoder.
// The fields have to agree with what the decoder reads: one left out here would be refused by
// check_keys even though the decoder asks for it.
struct Variant {
  std::string_view tag;
  std::string_view name;
  std::vector<std::string_view> fields;
  Result<Operation, Error> (*decode)(const Fields&);
};

const std::array<Variant, 9>& variants() {
  static const std::array<Variant, 9> table{{
      {"state", "State", {}, nullptr},
      {"close", "Close", {}, nullptr},
      {"scan", "Scan", {"service", "scan"}, decode_scan},
      {"stopScan", "StopScan", {"scan"}, decode_stop_scan},
      {"connect", "Connect", {"id", "link"}, decode_link<op::Connect>},
      {"disconnect", "Disconnect", {"id", "link"}, decode_link<op::Disconnect>},
      {"discover", "Discover", {"id", "link"}, decode_link<op::Discover>},
      {"read", "Read", {"id", "link", "service", "characteristic"}, decode_read},
      {"write", "Write", {"id", "link", "service", "characteristic", "bytes"}, decode_write},
  }};
  return table;
}

}  // namespace

Result<Operation, std::string> decode_operation(const Json& request) {
  if (!request.is_object()) return Err(invalid_type(request, "internally tagged enum Operation"));
  auto tag = request.find("op");
  if (tag == request.end()) return Err(Error("missing field `op`"));
  if (!tag->is_string()) return Err(invalid_type(*tag, "variant identifier"));
  const auto& name = tag->get_ref<const std::string&>();
  for (const auto& variant : variants()) {
    if (variant.tag != name) continue;
    // A null decoder marks an operation without fields, and its surplus keys are ignored, since
    // check_keys is not reached. Anything but "state" becomes Close here, so another operation
    // without fields needs its own branch.
    if (variant.decode == nullptr) {
      if (name == "state") return Operation{op::State{}};
      return Operation{op::Close{}};
    }
    Fields fields(request, variant.name, variant.fields);
    if (auto unknown = fields.check_keys()) return Err(*unknown);
    return variant.decode(fields);
  }
  // This list is written by hand and has to be kept in step with the table.
  return Err(Error("unknown variant `" + name +
                   "`, expected one of `state`, `close`, `scan`, `stopScan`, `connect`, `disconnect`, "
                   "`discover`, `read`, `write`"));
}

}  // namespace corvanta::ble
