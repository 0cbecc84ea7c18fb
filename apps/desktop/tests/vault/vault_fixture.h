/*
 * Gives the vault tests a store, an in-memory keychain and a vault over both, with helpers that
 * turn each outcome into one comparable string: JSON for success, "!" and the error name for
 * failure. The keychain outlives the vaults made by new_vault, so a test can drop a vault's memory
 * and keep the key.
 */
#pragma once

#include <memory>
#include <string>

#include "common/bytes.h"
#include "common/json.h"
#include "platform/sim/keychain_memory.h"
#include "store_fixture.h"
#include "vault/commands.h"
#include "vault/session_cache.h"
#include "vault/vault.h"

namespace corvanta::testing {

// 32 hex digits, the length a session name requires, in both cases because both are accepted.
inline const std::string kHex = "0123456789abcdef0123456789ABCDEF";
inline const std::string kSessionKey = "corvanta.auth.production.session." + kHex;
inline const std::string kUserKey = kSessionKey + "-user";
inline const std::string kPointerKey = "corvanta.auth.production.pointer";

// A token shaped like the backend's: header, base64url claims and a signature part.
inline std::string make_jwt(const std::string& claims, const std::string& tag = "sig") {
  return base64url_encode(as_bytes(R"({"alg":"HS256","typ":"JWT"})")) + "." + base64url_encode(as_bytes(claims)) +
         "." + tag;
}

// The tag tells sessions apart: make_session("s1") has an access token ending in ".s1" and the
// refresh token "real-refresh-s1".
inline Json make_session(const std::string& tag = "sig") {
  Json session = {{"access_token", make_jwt(R"({"sub":"u1","exp":1900000000,"iat":1800000000})", tag)},
                  {"refresh_token", "real-refresh-" + tag},
                  {"token_type", "bearer"},
                  {"user", {{"id", "u1"}}}};
  return session;
}

class VaultFixture : public StoreFixture {
 protected:
  void populate() override { new_vault(); }

  // A vault as a new process would have it: empty cache, no key held.
  void new_vault() { vault_ = vault::make_vault(*runtime_, keychain_); }

  std::string read(const std::string& name) { return describe(vault::read_secret(*store_, *vault_, name)); }
  std::string write(const std::string& name, const std::string& value) {
    return describe(vault::write_secret(*store_, *vault_, name, value));
  }
  std::string remove(const std::string& name) { return describe(vault::remove_secret(*store_, *vault_, name)); }

  // Renders the whole table as text in key order, so two calls can be compared to prove that
  // nothing changed. An empty table gives an empty string.
  std::string secrets_rows() {
    return query_rows(*store_, "SELECT key,typeof(key),hex(encrypted),typeof(encrypted) FROM secrets ORDER BY key");
  }

  std::shared_ptr<platform::MemoryKeychain> keychain_ = std::make_shared<platform::MemoryKeychain>();
  std::shared_ptr<vault::Vault> vault_;
};

}  // namespace corvanta::testing
