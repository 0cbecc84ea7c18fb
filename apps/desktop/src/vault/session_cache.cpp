/*
 * Keeps real tokens in memory and gives the web view handles instead. wrap_session swaps a new
 * session's tokens for handles and caches the pair unbound; the secret commands later bind it to a
 * name, and the lookups turn a handle back into its token. SessionCache itself does no locking,
 * while the free functions at the end take the vault lock around their cache call.
 */
#include "vault/session_cache.h"

#include <algorithm>
#include <cstdint>

#include "common/bytes.h"
#include "common/uuid.h"
#include "vault/vault.h"

namespace corvanta::vault {
namespace {

// An unbound record matches no name, not even an empty one.
bool bound_to(const CachedTokens& record, std::string_view name) {
  return record.key.has_value() && *record.key == name;
}

// Overwrites a JSON string member's characters before the value is replaced or erased.
void wipe_member(Json& object, const char* key) {
  auto it = object.find(key);
  if (it != object.end() && it->is_string()) wipe(it->get_ref<std::string&>());
}

// Accepts whole numbers from zero up; a negative number, a fraction or a quoted number gives
// nullopt. The unsigned case goes first so that values above the signed range survive.
std::optional<std::uint64_t> claim(const Json& claims, const char* key) {
  auto it = claims.find(key);
  if (it == claims.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer()) {
    auto value = it->get<std::int64_t>();
    if (value >= 0) return static_cast<std::uint64_t>(value);
  }
  return std::nullopt;
}

struct Claims {
  std::uint64_t exp;
  std::uint64_t iat;
};

// Reads the text between the first and second dot: "h.p.s" gives "p". With a single dot, find
// returns npos and the whole rest is taken.
Result<Claims> read_claims(std::string_view access_token) {
  auto first = access_token.find('.');
  if (first == std::string_view::npos) return CommandError::credential;
  auto rest = access_token.substr(first + 1);
  auto part = rest.substr(0, rest.find('.'));
  auto bytes = base64url_decode(part);
  if (!bytes) return CommandError::credential;
  auto parsed = parse_json(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                           DuplicateKeys::allow);
  if (!parsed) return CommandError::invalid;
  if (!parsed->is_object()) return CommandError::credential;
  auto exp = claim(*parsed, "exp");
  auto iat = claim(*parsed, "iat");
  if (!exp || !iat) return CommandError::credential;
  return Claims{*exp, *iat};
}

// Builds a handle shaped like a token, in three dotted parts, with the real times in the middle,
// such as {"exp":2000000000,"iat":1700000000}. Code that reads the expiry from the handle thus
// sees the true one, and the random last part keeps handles with equal times apart.
Result<std::string> access_handle_for(const Claims& claims) {
  auto id = random_uuid_v4();
  if (!id) return CommandError::credential;
  std::string times = "{\"exp\":" + std::to_string(claims.exp) + ",\"iat\":" + std::to_string(claims.iat) + "}";
  return base64url_encode(as_bytes("{\"typ\":\"local\"}")) + "." + base64url_encode(as_bytes(times)) + "." +
         base64url_encode(id->bytes);
}

}  // namespace

// Replaced records go first, so renewing a bound record in a full cache brings it from 32 to 31
// and evicts nothing. "busy" is therefore reached only when nothing was dropped, and leaves the
// queue unchanged.
Status<> SessionCache::remember_tokens(CachedTokens record) {
  drop_replaced_tokens(record);
  if (records_.size() >= SESSION_CACHE_CAPACITY) {
    // Records are appended at the back, so the first unbound one from the front is the oldest.
    // Bound records are never evicted here.
    auto oldest = std::find_if(records_.begin(), records_.end(),
                               [](const CachedTokens& r) { return !r.key.has_value(); });
    if (oldest == records_.end()) return CommandError::busy;
    records_.erase(oldest);
  }
  records_.push_back(std::move(record));
  return ok_status();
}

// Both handles must belong to the same record. The pointer aims into the queue: use or copy it
// before the queue changes and while the lock is held.
const CachedTokens* SessionCache::find_cached_tokens(std::string_view access_handle,
                                                     std::string_view refresh_handle,
                                                     std::string_view name) const {
  for (const auto& record : records_) {
    if (record.tokens.access_handle == access_handle && record.tokens.refresh_handle == refresh_handle &&
        (!record.key.has_value() || *record.key == name)) {
      return &record;
    }
  }
  return nullptr;
}

void SessionCache::drop_tokens_for_key(std::string_view name) {
  std::erase_if(records_, [&](const CachedTokens& r) { return bound_to(r, name); });
}

void SessionCache::drop_tokens_for_access_handle(std::string_view access_handle) {
  std::erase_if(records_, [&](const CachedTokens& r) { return r.tokens.access_handle == access_handle; });
}

const CachedTokens* SessionCache::find_by_access_handle(std::string_view access_handle) const {
  for (const auto& record : records_) {
    if (record.tokens.access_handle == access_handle) return &record;
  }
  return nullptr;
}

const CachedTokens* SessionCache::find_by_refresh_handle(std::string_view refresh_handle) const {
  for (const auto& record : records_) {
    if (record.tokens.refresh_handle == refresh_handle) return &record;
  }
  return nullptr;
}

// Matching on the access handle is what turns an unbound record into a bound one: the copy with a
// key pushes out the copy without. An unbound newcomer leaves records with other handles alone.
void SessionCache::drop_replaced_tokens(const CachedTokens& incoming) {
  std::erase_if(records_, [&](const CachedTokens& r) {
    return r.tokens.access_handle == incoming.tokens.access_handle ||
           (incoming.key.has_value() && bound_to(r, *incoming.key));
  });
}

Status<> wrap_session(Vault& vault, Json& session) {
  if (session.is_object()) {
    for (const char* key : {"provider_token", "provider_refresh_token"}) {
      // Erasing frees the characters without overwriting them, so the wipe must come first.
      wipe_member(session, key);
      session.erase(key);
    }
  }
  // The contains test also keeps operator[] from adding a null member to the session.
  auto is_string = [&](const char* key) {
    return session.is_object() && session.contains(key) && session[key].is_string();
  };
  // A token that is not a string counts as absent. Neither token is fine, one without the other is
  // an error.
  if (!is_string("access_token")) {
    if (is_string("refresh_token")) return CommandError::credential;
    return ok_status();
  }
  if (!is_string("refresh_token")) return CommandError::credential;

  Tokens tokens;
  tokens.bearer = SecureString(session["access_token"].get_ref<const std::string&>());
  tokens.refresh = SecureString(session["refresh_token"].get_ref<const std::string&>());
  // Claims and random draws come before the session is touched, so a failure in them leaves both
  // tokens in place.
  auto claims = read_claims(tokens.bearer.view());
  if (!claims) return claims.error();
  auto access_handle = access_handle_for(*claims);
  if (!access_handle) return access_handle.error();
  auto refresh_id = random_uuid_v4();
  if (!refresh_id) return CommandError::credential;
  tokens.access_handle = std::move(*access_handle);
  tokens.refresh_handle = refresh_id->to_string();

  // From here on no failure can leave the two real tokens in these members; the old characters are
  // wiped before the handles are assigned.
  wipe_member(session, "access_token");
  wipe_member(session, "refresh_token");
  session["access_token"] = tokens.access_handle;
  session["refresh_token"] = tokens.refresh_handle;

  // The lock is taken late, after the decoding and the random draws, so other holders wait less.
  // No secret name is known yet, hence the empty key.
  auto state = vault.state().lock();
  if (!state) return CommandError::credential;
  return (*state)->cache.remember_tokens(CachedTokens{std::move(tokens), std::nullopt});
}

Result<SecureString> bearer_for_access_handle(Vault& vault, std::string_view access_handle) {
  auto state = vault.state().lock();
  if (!state) return CommandError::credential;
  const auto* record = (*state)->cache.find_by_access_handle(access_handle);
  if (record == nullptr) return CommandError::credential;
  // The copy is made before the lock is released, so a later eviction cannot touch it.
  return record->tokens.bearer;
}

Result<SecureString> refresh_for_refresh_handle(Vault& vault, std::string_view refresh_handle) {
  auto state = vault.state().lock();
  if (!state) return CommandError::credential;
  const auto* record = (*state)->cache.find_by_refresh_handle(refresh_handle);
  if (record == nullptr) return CommandError::credential;
  return record->tokens.refresh;
}

// Touches the cache alone: a stored secret keeps its pair, and read_secret would cache it again.
Status<> forget_session(Vault& vault, std::string_view access_handle) {
  auto state = vault.state().lock();
  if (!state) return CommandError::credential;
  (*state)->cache.drop_tokens_for_access_handle(access_handle);
  return ok_status();
}

}  // namespace corvanta::vault
