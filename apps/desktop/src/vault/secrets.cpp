/*
 * Reads, writes and removes encrypted secrets in the store. Each body checks the name first, then
 * takes the vault lock and keeps it to the end, so the cache, the master key and the row change
 * together as seen by other holders. A write wraps the value in an envelope and seals it; a read
 * opens the blob and unwraps it, passing the same name to the cipher. For a bare session the
 * envelope also carries the real tokens, which come from the cache on a write and go back into it
 * on a read.
 */
#include <algorithm>

#include "common/random.h"
#include "store/secrets.h"
#include "vault/cipher.h"
#include "vault/commands.h"
#include "vault/envelope.h"
#include "vault/secret_key.h"

namespace corvanta::vault {
namespace {

// Whether a missing master key may be made anew or counts as a failure.
enum class KeyCreation { allowed, refused };

// Fills state.master_key on the first call and returns at once afterwards; the caller holds the
// vault lock. A failed keychain read is kept apart from an absent item, so it never leads to a new
// key.
Status<> load_master_key(VaultState& state, platform::Keychain& keychain, KeyCreation creation) {
  if (state.master_key) return ok_status();
  auto item = keychain.read_master_key();
  if (!item) return CommandError::credential;
  if (item->has_value()) {
    // A stored key of the wrong size is an error and is not replaced.
    if ((*item)->size() != KEY_BYTES) return CommandError::credential;
    state.master_key = std::move(**item);
    return ok_status();
  }
  if (creation == KeyCreation::refused) return CommandError::credential;
  SecureBytes key(KEY_BYTES);
  if (!fill_random(key.span())) return CommandError::credential;
  // The keychain takes the key before the state does: if storing fails, nothing can be sealed
  // under a key that would vanish with the process.
  if (!keychain.store_master_key(key.span())) return CommandError::credential;
  state.master_key = std::move(key);
  return ok_status();
}

// A draw of all zeros is refused like a failed one.
Result<Nonce> draw_nonce() {
  Nonce nonce{};
  if (!fill_random(nonce)) return CommandError::credential;
  if (std::all_of(nonce.begin(), nonce.end(), [](std::uint8_t b) { return b == 0; })) {
    return CommandError::credential;
  }
  return nonce;
}

// The real tokens behind the handles of a session value, from a record unbound or bound to `name`.
Result<Tokens> tokens_for_session(const SessionCache& cache, std::string_view name, std::string_view value) {
  // Text that is not JSON is "invalid"; JSON without two string handles, or with handles the cache
  // does not know, is "credential".
  auto parsed = parse_json(value, DuplicateKeys::refuse);
  if (!parsed) return CommandError::invalid;
  struct Wipe {
    Json& json;
    ~Wipe() { wipe_json_strings(json); }
  } wipe_session{*parsed};
  const Json& session = *parsed;
  if (!session.is_object()) return CommandError::credential;
  auto access = session.find("access_token");
  auto refresh = session.find("refresh_token");
  if (access == session.end() || !access->is_string() || refresh == session.end() || !refresh->is_string()) {
    return CommandError::credential;
  }
  const auto* record = cache.find_cached_tokens(access->get_ref<const std::string&>(),
                                                refresh->get_ref<const std::string&>(), name);
  if (record == nullptr) return CommandError::credential;
  return record->tokens;
}

}  // namespace

Result<Json> read_secret(store::Store& store, Vault& vault, std::string_view name) {
  auto kind = check_secret_key(name);
  if (!kind) return CommandError::invalid;
  auto state = vault.state().lock();
  if (!state) return CommandError::credential;

  auto blob = store::select_secret(store, name);
  if (!blob) return blob.error();
  // An absent secret answers JSON null, before the keychain is touched.
  if (!blob->has_value()) return nullptr;
  const Bytes& encrypted = **blob;
  if (encrypted.size() < NONCE_BYTES) return CommandError::credential;
  // A row exists, so its key must too; a fresh key could not open it.
  if (auto key = load_master_key(**state, vault.keychain(), KeyCreation::refused); !key) return key.error();

  auto plaintext = open(*(*state)->master_key, encrypted, as_bytes(name));
  if (!plaintext) return plaintext.error();
  auto envelope = read_envelope(
      std::string_view(reinterpret_cast<const char*>(plaintext->data()), plaintext->size()));
  if (!envelope) return envelope.error();
  const bool bare = *kind == SecretName::bare_session;
  // Tokens must be present exactly when the name is a bare session; either mismatch is refused.
  if (envelope->tokens.has_value() != bare) return CommandError::credential;
  // Binding the record to the name replaces the one bound by an earlier read, so repeated reads do
  // not fill the cache.
  if (bare) {
    auto remembered =
        (*state)->cache.remember_tokens(CachedTokens{std::move(*envelope->tokens), std::string(name)});
    if (!remembered) return remembered.error();
  }
  // Only the view is answered; the real tokens stay on this side.
  return std::string(envelope->view.view());
}

Result<Json> write_secret(store::Store& store, Vault& vault, std::string_view name, std::string_view value) {
  auto kind = check_secret_key(name);
  if (!kind) return CommandError::invalid;
  // The limit counts bytes and is inclusive: 524288 pass, 524289 do not.
  if (value.size() > MAX_SECRET_VALUE) return CommandError::invalid;
  auto state = vault.state().lock();
  if (!state) return CommandError::credential;

  std::optional<Tokens> tokens;
  // The lookup comes before any store access, so a session with unknown handles leaves the old row
  // as it was.
  if (*kind == SecretName::bare_session) {
    auto found = tokens_for_session((*state)->cache, name, value);
    if (!found) return found.error();
    tokens = std::move(*found);
  }
  SecureString envelope = write_envelope(value, tokens ? &*tokens : nullptr);
  auto nonce = draw_nonce();
  if (!nonce) return nonce.error();

  auto empty = store::secrets_table_empty(store);
  if (!empty) return empty.error();
  // A new master key is allowed only while the table is empty, since existing rows could not be
  // opened with it.
  auto creation = *empty ? KeyCreation::allowed : KeyCreation::refused;
  if (auto key = load_master_key(**state, vault.keychain(), creation); !key) return key.error();
  auto blob = seal(*(*state)->master_key, *nonce, as_bytes(envelope.view()), as_bytes(name));
  if (!blob) return blob.error();
  if (auto stored = store::put_secret(store, name, *blob); !stored) return stored.error();

  // Bound only after the row is stored. The record the tokens came from has the same access handle
  // and is dropped first, so there is room even in a full cache.
  if (tokens) {
    auto remembered = (*state)->cache.remember_tokens(CachedTokens{std::move(*tokens), std::string(name)});
    if (!remembered) return remembered.error();
  }
  return nullptr;
}

// Needs no master key. The cached tokens go before the row, so if the delete fails the row remains
// and a later read caches them again.
Result<Json> remove_secret(store::Store& store, Vault& vault, std::string_view name) {
  if (!check_secret_key(name)) return CommandError::invalid;
  auto state = vault.state().lock();
  if (!state) return CommandError::credential;
  (*state)->cache.drop_tokens_for_key(name);
  if (auto removed = store::delete_secret(store, name); !removed) return removed.error();
  return nullptr;
}

}  // namespace corvanta::vault
