#pragma once

#include <string>
#include <string_view>

namespace corvanta::provider {

inline constexpr std::string_view CALLBACK_HOST = "127.0.0.1:55331";

// What one browser request to the callback server means.
struct CallbackOutcome {
  enum class Kind { code, provider_error, bad };
  Kind kind = Kind::bad;
  std::string code;  // for Kind::code
};

// Reads a request head ("GET <callback path>?<query> HTTP/1.1", exactly one Host of the callback
// address, one well-formed "code" or an "error" / "error_code" pair).
CallbackOutcome parse_callback_request(std::string_view head, std::string_view callback_path);

// The whole reply to the browser: the closing page for a code or a provider error, 404 otherwise.
std::string callback_reply(CallbackOutcome::Kind kind);

}  // namespace corvanta::provider
