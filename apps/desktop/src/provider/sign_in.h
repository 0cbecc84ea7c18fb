#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <gio/gio.h>

#include "backend/backend.h"
#include "common/json.h"
#include "common/result.h"
#include "platform/url_launcher.h"
#include "vault/vault.h"

namespace corvanta::provider {

enum class Provider { apple, google };

inline constexpr std::chrono::milliseconds SIGN_IN_TIMEOUT{150'000};
inline constexpr std::chrono::milliseconds CALLBACK_CONNECTION_TIMEOUT{2'000};
inline constexpr std::size_t CALLBACK_HEAD_LIMIT = 8192;
inline constexpr guint16 CALLBACK_PORT = 55331;

// The pieces of one attempt's PKCE pair and addresses.
struct AttemptSecrets {
  std::string callback_path;  // "/corvanta/" and 32 hex digits
  std::string verifier;       // 64 hex digits
  std::string challenge;      // base64url SHA-256 of the verifier, 43 characters
};

// Draws a callback path and a verifier; nullopt when the randomness failed.
std::optional<AttemptSecrets> new_attempt_secrets();

// The backend's authorize address for the provider, with the redirect to the callback server.
std::string authorize_url(const backend::Project& project, Provider provider, const AttemptSecrets& secrets);

// True for accept failures that leave the callback server usable (an aborted connection, an
// interrupted call): the attempt accepts the next connection.
bool transient_accept_error(const GError* error);

// One sign-in: binds the callback server, opens the browser, waits for the code and exchanges it.
// Runs on the backend client's context; `done` runs there once with the session result, a
// {"kind":"cancelled"} result for a provider error, or the failure kind ("busy" when the port
// cannot be bound). `cancellable` ends it early (then `done` still runs).
void sign_in_with_provider(backend::Backend& backend, vault::Vault& vault, Provider provider,
                           platform::UrlLauncher& launcher, GCancellable* cancellable,
                           std::function<void(Result<Json>)> done);

}  // namespace corvanta::provider
