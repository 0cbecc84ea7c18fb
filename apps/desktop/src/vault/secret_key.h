#pragma once

#include <optional>
#include <string_view>

namespace corvanta::vault {

enum class SecretName { other, bare_session };

// The names the vault accepts: the session pointer and the session-prefixed names with a 32-digit
// hex id; nullopt for every other name.
std::optional<SecretName> check_secret_key(std::string_view name) noexcept;

}  // namespace corvanta::vault
