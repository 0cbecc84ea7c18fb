#pragma once

#include <optional>
#include <string_view>

#include "common/result.h"
#include "common/secure_buffer.h"
#include "vault/session_cache.h"

namespace corvanta::vault {

// The plaintext of a secret: the value the web application stored and, for the bare session key,
// the real tokens behind its handles.
struct Envelope {
  SecureString view;
  std::optional<Tokens> tokens;
};

// Compact JSON {"view":...,"tokens":null|{bearer,refresh,access_handle,refresh_handle}}.
SecureString write_envelope(std::string_view view, const Tokens* tokens);

// Refuses anything but such an object ("invalid"); duplicate keys are refused, other keys ignored.
Result<Envelope> read_envelope(std::string_view text);

// Overwrites every string inside a JSON value before it is released.
template <class J>
void wipe_json_strings(J& value) {
  if (value.is_string()) {
    wipe(value.template get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& item : value) wipe_json_strings(item);
  }
}

}  // namespace corvanta::vault
