#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "common/secure_buffer.h"

namespace corvanta::vault {

class Vault;

// A real token pair and the local handles the web view holds in its place. The real tokens are
// wiped when the value is dropped.
struct Tokens {
  SecureString bearer;
  SecureString refresh;
  std::string access_handle;
  std::string refresh_handle;
};

// One cache record; `key` names the vault secret the record is bound to, or is empty (unbound).
struct CachedTokens {
  Tokens tokens;
  std::optional<std::string> key;
};

inline constexpr std::size_t SESSION_CACHE_CAPACITY = 32;

// The in-memory queue of token records, oldest first. Guarded by the vault mutex: callers hold it.
class SessionCache {
 public:
  // Replaces records with the same access handle (and, for a bound record, records bound to the
  // same name), makes room by evicting the oldest unbound record, then appends. "busy" when every
  // one of the 32 records is bound; the new record is then dropped.
  Status<> remember_tokens(CachedTokens record);

  // The oldest record holding both handles that is unbound or bound to `name`.
  const CachedTokens* find_cached_tokens(std::string_view access_handle, std::string_view refresh_handle,
                                         std::string_view name) const;

  void drop_tokens_for_key(std::string_view name);
  void drop_tokens_for_access_handle(std::string_view access_handle);

  // The oldest record whose access (refresh) handle matches.
  const CachedTokens* find_by_access_handle(std::string_view access_handle) const;
  const CachedTokens* find_by_refresh_handle(std::string_view refresh_handle) const;

  std::size_t size() const noexcept { return records_.size(); }

 private:
  void drop_replaced_tokens(const CachedTokens& incoming);
  std::deque<CachedTokens> records_;
};

// Takes the real tokens out of a sign-in session (changed in place): removes "provider_token" and
// "provider_refresh_token", puts a new access handle and refresh handle where "access_token" and
// "refresh_token" were, and caches the real pair unbound. A session without "access_token" and
// "refresh_token" passes unchanged (apart from the provider tokens). Errors: "credential" (a token
// missing or malformed, a failed random draw, a broken vault lock), "invalid" (claims that are not
// JSON), "busy" (32 bound records).
//
// These four take the vault mutex themselves and block while a secret command holds it: call them
// with no other lock held, off the UI thread.
Status<> wrap_session(Vault& vault, Json& session);

// Copies of the real tokens for a handle the web view sent; "credential" for an unknown handle or a
// broken vault lock. The copies belong to the caller and wipe themselves.
Result<SecureString> bearer_for_access_handle(Vault& vault, std::string_view access_handle);
Result<SecureString> refresh_for_refresh_handle(Vault& vault, std::string_view refresh_handle);

// Drops every record of the access handle (after a sign-out); an unknown handle is no failure.
Status<> forget_session(Vault& vault, std::string_view access_handle);

}  // namespace corvanta::vault
