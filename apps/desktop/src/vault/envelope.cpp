/*
 * Converts between a secret's value with its optional token pair and the JSON text that gets
 * encrypted. Both directions go through a JSON value holding plain text, so once it is built or
 * parsed a WipeOnExit guard overwrites its strings on every way out, errors included.
 */
#include "vault/envelope.h"

#include "common/json.h"

namespace corvanta::vault {
namespace {

// Wipes the strings of a parsed or built JSON value when it goes out of scope.
template <class J>
struct WipeOnExit {
  // Held by reference, so declare the guard after the value: locals die in reverse order and the
  // strings must still exist when they are wiped.
  J& value;
  ~WipeOnExit() { wipe_json_strings(value); }
};

// The pointer aims into the object and dies with it; null stands for a missing member or one that
// is not a string.
const std::string* string_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

}  // namespace

SecureString write_envelope(std::string_view view, const Tokens* tokens) {
  OrderedJson envelope = OrderedJson::object();
  WipeOnExit<OrderedJson> wipe_envelope{envelope};
  envelope["view"] = std::string(view);
  if (tokens == nullptr) {
    envelope["tokens"] = nullptr;
  } else {
    OrderedJson& pair = envelope["tokens"];
    pair["bearer"] = std::string(tokens->bearer.view());
    pair["refresh"] = std::string(tokens->refresh.view());
    pair["access_handle"] = tokens->access_handle;
    pair["refresh_handle"] = tokens->refresh_handle;
  }
  return SecureString(dump_json(envelope));
}

Result<Envelope> read_envelope(std::string_view text) {
  auto parsed = parse_json(text, DuplicateKeys::refuse);
  if (!parsed) return CommandError::invalid;
  Json& root = *parsed;
  WipeOnExit<Json> wipe_root{root};
  if (!root.is_object()) return CommandError::invalid;
  const std::string* view = string_member(root, "view");
  if (view == nullptr) return CommandError::invalid;
  Envelope envelope;
  envelope.view = SecureString(*view);
  auto tokens = root.find("tokens");
  // A missing pair and a null one mean the same: a value stored without tokens.
  if (tokens == root.end() || tokens->is_null()) return envelope;
  if (!tokens->is_object()) return CommandError::invalid;
  const std::string* bearer = string_member(*tokens, "bearer");
  const std::string* refresh = string_member(*tokens, "refresh");
  const std::string* access_handle = string_member(*tokens, "access_handle");
  const std::string* refresh_handle = string_member(*tokens, "refresh_handle");
  // The pair is whole or refused: three of the four strings are an error, not a partial pair.
  if (bearer == nullptr || refresh == nullptr || access_handle == nullptr || refresh_handle == nullptr) {
    return CommandError::invalid;
  }
  envelope.tokens = Tokens{SecureString(*bearer), SecureString(*refresh), *access_handle, *refresh_handle};
  return envelope;
}

}  // namespace corvanta::vault
