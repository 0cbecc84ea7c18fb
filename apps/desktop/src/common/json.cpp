/*
 * Parses JSON text into a tree, writes trees back as text and reads object fields with strict
 * checks. parse_json feeds the parser's events to DomBuilder; when a handler returns false the
 * parse stops and the builder's error text becomes the result. ObjectReader is used in order: `of`
 * accepts only an object, each typed read records its key, and `finish` then refuses keys that
 * were not read.
 */
#include "common/json.h"

#include <vector>

namespace corvanta {
namespace {

// Deeper documents are refused so that recursive consumers (serialisation, record decoders) stay
// within the stack.
constexpr std::size_t kMaxDepth = 128;

std::string backquoted(std::string_view key) {
  std::string text = "`";
  text.append(key);
  text.push_back('`');
  return text;
}

// nlohmann's messages start with "[json.exception.parse_error.N] parse error at line L, column C: ";
// the reason is moved to the front and the position to the end.
std::string describe_parse_error(const std::string& what) {
  constexpr std::string_view kAt = " at line ";
  const std::size_t at = what.find(kAt);
  // Searches after the position's start, so an earlier colon is not taken for the end of it.
  const std::size_t colon = at == std::string::npos ? std::string::npos : what.find(": ", at);
  if (colon == std::string::npos) {
    const std::size_t bracket = what.find("] ");
    return bracket == std::string::npos ? what : what.substr(bracket + 2);
  }
  std::string position = what.substr(at + 1, colon - at - 1);
  return what.substr(colon + 2) + " " + position;
}

// Builds the document like nlohmann's own DOM parser, refusing repeated keys and deep nesting.
class DomBuilder {
 public:
  DomBuilder(Json& root, DuplicateKeys duplicates) : root_(root), duplicates_(duplicates) {}

  const std::string& error() const { return error_; }

  bool null() { return put(Json(nullptr)) != nullptr; }
  bool boolean(bool value) { return put(Json(value)) != nullptr; }
  bool number_integer(Json::number_integer_t value) { return put(Json(value)) != nullptr; }
  bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)) != nullptr; }
  bool number_float(Json::number_float_t value, const Json::string_t&) {
    return put(Json(value)) != nullptr;
  }
  bool string(Json::string_t& value) { return put(Json(std::move(value))) != nullptr; }
  bool binary(Json::binary_t& value) { return put(Json::binary(std::move(value))) != nullptr; }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Json::string_t& key) {
    // A key event comes only inside an open object, so the stack is not empty and its top is that
    // object.
    if (duplicates_ == DuplicateKeys::refuse && stack_.back()->contains(key)) {
      error_ = "duplicate field " + backquoted(key);
      return false;
    }
    key_ = std::move(key);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const Json::exception& ex) {
    error_ = describe_parse_error(ex.what());
    return false;
  }

 private:
  // Stores a value where the parse stands: as the root, at the end of the open array, or under the
  // last key of the open object. Returns its place in the tree, which `open` needs.
  Json* put(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    // When duplicates are not refused, the later value replaces the earlier one: {"a":1,"a":2}
    // ends with 2.
    Json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }

  bool open(Json container) {
    // Checked before the container is stored: with 128 containers open, the next one is refused.
    if (stack_.size() >= kMaxDepth) {
      error_ = "recursion limit exceeded";
      return false;
    }
    // The pointer stays valid while the container is open, because its parent gains no further
    // element until it is closed. An array may move its elements when it grows, but by then the
    // child is off the stack.
    stack_.push_back(put(std::move(container)));
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  Json& root_;
  DuplicateKeys duplicates_;
  // The open containers, outermost first; values go into the last one.
  std::vector<Json*> stack_;
  // `put` uses the key before a nested object can overwrite it, so one string serves all levels.
  std::string key_;
  std::string error_;
};

std::string unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + dump_json(value) + "`";
    case Json::value_t::number_float:
      return "floating point `" + dump_json(value) + "`";
    case Json::value_t::string:
      // The dump supplies the quotes and escapes, so no backquotes are added.
      return "string " + dump_json(value);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "value";
}

}  // namespace

std::string describe_invalid_type(const Json& value, std::string_view expected) {
  std::string text = "invalid type: " + unexpected(value) + ", expected ";
  text.append(expected);
  return text;
}

Result<Json, std::string> parse_json(std::string_view text, DuplicateKeys duplicates) {
  Json root;
  DomBuilder builder(root, duplicates);
  // On failure the partly built root is dropped and only the error text is returned.
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) return Err{builder.error()};
  return root;
}

std::string dump_json(const Json& value) noexcept {
  // Writes compact text. Invalid UTF-8 is replaced rather than thrown on, since an exception
  // leaving a noexcept function would end the program.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dump_json(const OrderedJson& value) noexcept {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

Result<ObjectReader, std::string> ObjectReader::of(const Json& value) {
  if (!value.is_object()) return Err{describe_invalid_type(value, "a map")};
  // Keeps only a pointer, so the value must outlive the reader.
  return ObjectReader(&value);
}

Result<const Json*, std::string> ObjectReader::value(std::string_view key) {
  // Recorded before the lookup and the caller's type check; the typed readers rely on this for
  // `finish`.
  seen_.emplace(key);
  auto it = object_->find(key);
  if (it == object_->end()) return Err{"missing field " + backquoted(key)};
  return &*it;
}

Result<std::string, std::string> ObjectReader::string(std::string_view key) {
  auto found = value(key);
  if (!found) return Err{std::move(found).error()};
  const Json& field = **found;
  if (!field.is_string()) return Err{describe_invalid_type(field, "a string")};
  return field.get<std::string>();
}

Result<std::optional<std::string>, std::string> ObjectReader::optional_string(std::string_view key) {
  seen_.emplace(key);
  auto it = object_->find(key);
  // A null field reads the same as an absent one; other non-string values are errors.
  if (it == object_->end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return Err{describe_invalid_type(*it, "a string")};
  return std::optional<std::string>(it->get<std::string>());
}

Result<bool, std::string> ObjectReader::boolean(std::string_view key) {
  auto found = value(key);
  if (!found) return Err{std::move(found).error()};
  const Json& field = **found;
  if (!field.is_boolean()) return Err{describe_invalid_type(field, "a boolean")};
  return field.get<bool>();
}

Result<std::int64_t, std::string> ObjectReader::integer(std::string_view key, std::int64_t min,
                                                        std::int64_t max) {
  auto found = value(key);
  if (!found) return Err{std::move(found).error()};
  const Json& field = **found;
  const std::string expected =
      "an integer between " + std::to_string(min) + " and " + std::to_string(max);
  // Accepts signed and unsigned integers but not floats, so 3.0 is refused as a wrong type.
  if (!field.is_number_integer()) return Err{describe_invalid_type(field, expected)};
  // Unsigned values are compared with `max` before the signed cast. Otherwise 18446744073709551615
  // would turn into -1 and pass a range of -5 to 10. A negative `max` rules out unsigned values
  // before it is cast itself.
  const bool in_range =
      field.is_number_unsigned()
          ? max >= 0 && field.get<std::uint64_t>() <= static_cast<std::uint64_t>(max) &&
                static_cast<std::int64_t>(field.get<std::uint64_t>()) >= min
          : field.get<std::int64_t>() >= min && field.get<std::int64_t>() <= max;
  if (!in_range) return Err{"invalid value: " + unexpected(field) + ", expected " + expected};
  return field.get<std::int64_t>();
}

// Does not record the key, so a field that is only tested here still counts as unknown in
// `finish`.
bool ObjectReader::has(std::string_view key) const { return object_->contains(key); }

// Call it after the last read, as a key not yet asked for is reported as unknown. It stops at the
// first such key.
Status<std::string> ObjectReader::finish() const {
  for (const auto& [key, field] : object_->items()) {
    if (!seen_.contains(key)) return Err{"unknown field " + backquoted(key)};
  }
  return Unit{};
}

}  // namespace corvanta
