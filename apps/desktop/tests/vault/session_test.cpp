/*
 * Checks how the vault keeps real tokens away from its callers. Wrapping a session puts random
 * handles in place of its tokens and caches the real ones, and the handles lead back to them only
 * while that record is cached. Writing the session as a secret binds the record to the secret's
 * name and stores the real tokens with it, so a later vault can resolve the same handles once it
 * has read that secret. The tests go from wrapping through the cache's limits to storage, and end
 * with the asynchronous commands.
 */
#include <gtest/gtest.h>

#include "common/random.h"
#include "common/uuid.h"
#include "vault_fixture.h"

namespace corvanta::testing {
namespace {

// Returns one dot-separated part, counted from 0, by stepping past index dots. In "h.c.s" index 1
// gives start 2 and end 3, so "c"; the last part has no dot after it and runs to the end. The
// index must name a part that exists.
std::string part(const std::string& handle, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) start = handle.find('.', start) + 1;
  auto end = handle.find('.', start);
  return handle.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Text that does not decode becomes a marker, so a bad handle shows up as a plain mismatch in the
// comparison.
std::string decoded(const std::string& text) {
  auto bytes = base64url_decode(text);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<not base64url>";
}

// Resolves the session's access handle to the real token, or to "!" and the error name, so that
// one string comparison covers both outcomes. The session must hold a string access_token.
std::string bearer(vault::Vault& vault, const Json& session) {
  auto token = vault::bearer_for_access_handle(vault, session["access_token"].get<std::string>());
  return token ? std::string(token->view()) : "!" + std::string(error_name(token.error()));
}

std::string refresh(vault::Vault& vault, const Json& session) {
  auto token = vault::refresh_for_refresh_handle(vault, session["refresh_token"].get<std::string>());
  return token ? std::string(token->view()) : "!" + std::string(error_name(token.error()));
}

// Builds a cache record whose four strings derive from the id: record("a") has bearer-a,
// refresh-a, access-a and refresh-a. With a key the record is bound to that secret name, without
// one it is unbound.
vault::CachedTokens record(const std::string& id, std::optional<std::string> key = std::nullopt) {
  return vault::CachedTokens{
      vault::Tokens{SecureString("bearer-" + id), SecureString("refresh-" + id), "access-" + id, "refresh-" + id},
      std::move(key)};
}

TEST_F(VaultFixture, WrapReplacesTokensWithHandles) {
  Json session = make_session();
  session["provider_token"] = "google-token";
  session["provider_refresh_token"] = nullptr;
  // Copied first, because wrap_session overwrites the tokens in place.
  const std::string real_access = session["access_token"];
  ASSERT_TRUE(vault::wrap_session(*vault_, session).ok());

  EXPECT_FALSE(session.contains("provider_token"));
  EXPECT_FALSE(session.contains("provider_refresh_token"));
  EXPECT_EQ(session["token_type"], "bearer");
  EXPECT_EQ(session["user"]["id"], "u1");
  const std::string access = session["access_token"];
  EXPECT_EQ(std::count(access.begin(), access.end(), '.'), 2);
  EXPECT_EQ(access.find('='), std::string::npos);
  EXPECT_EQ(decoded(part(access, 0)), R"({"typ":"local"})");
  // The real claims also hold "sub"; the handle carries over just the two times, so a client can
  // still see when the session expires.
  EXPECT_EQ(decoded(part(access, 1)), R"({"exp":1900000000,"iat":1800000000})");
  auto random = base64url_decode(part(access, 2));
  ASSERT_TRUE(random.has_value());
  ASSERT_EQ(random->size(), 16u);
  // The high half of byte 6 is the UUID version, so the 16 random bytes form a version 4 UUID.
  EXPECT_EQ((*random)[6] >> 4, 4);
  const std::string refresh_handle = session["refresh_token"];
  ASSERT_EQ(refresh_handle.size(), 36u);
  auto parsed = parse_uuid(refresh_handle);
  ASSERT_TRUE(parsed.has_value());
  // Parsing and printing again must give the same text, which pins the handle to the one spelling
  // that to_string produces.
  EXPECT_EQ(parsed->to_string(), refresh_handle);
  EXPECT_EQ(parsed->version(), 4);

  EXPECT_EQ(bearer(*vault_, session), real_access);
  EXPECT_EQ(refresh(*vault_, session), "real-refresh-sig");
}

// One table for accepted and refused inputs. A session without a string access token passes
// through, unless it has a string refresh token, which cannot stand alone. Undecodable base64url
// and claims of the wrong shape give credential, while decoded text that is not JSON gives
// invalid.
TEST_F(VaultFixture, WrapInputs) {
  struct Case {
    const char* what;
    Json session;
    std::string expected;
  };
  auto with_claims = [](const std::string& claims) {
    return Json{{"access_token", make_jwt(claims)}, {"refresh_token", "r"}};
  };
  auto with_part = [](const std::string& middle) {
    return Json{{"access_token", "h." + middle + ".s"}, {"refresh_token", "r"}};
  };
  // Used for the token with a single dot: the claims part is enough, a signature part is not
  // required.
  const std::string claims = base64url_encode(as_bytes(R"({"exp":2,"iat":1})"));
  // Two of the encodings fail on bit counts: "a" holds 6 bits, too few for a byte, and "eyJ" holds
  // 18, of which 2 are left over and not zero. For exp, 18446744073709551615 is the largest
  // unsigned 64-bit number, and one more is refused.
  const Case cases[] = {
      {"no tokens", Json{{"user", 1}, {"provider_token", "p"}}, "ok"},
      {"not an object", Json::array({1}), "ok"},
      {"access not a string", Json{{"access_token", 5}, {"refresh_token", 5}}, "ok"},
      {"only refresh", Json{{"refresh_token", "r"}}, "!credential"},
      {"refresh missing", Json{{"access_token", make_jwt(R"({"exp":2,"iat":1})")}}, "!credential"},
      {"refresh not a string", Json{{"access_token", make_jwt(R"({"exp":2,"iat":1})")}, {"refresh_token", 1}},
       "!credential"},
      {"no dot", Json{{"access_token", "abc"}, {"refresh_token", "r"}}, "!credential"},
      {"one dot", Json{{"access_token", "h." + claims}, {"refresh_token", "r"}}, "ok"},
      {"padded", with_part(base64url_encode(as_bytes(R"({"exp":2,"iat":1 })")) + "="), "!credential"},
      {"standard alphabet", with_part("+/+/"), "!credential"},
      {"impossible length", with_part("a"), "!credential"},
      {"trailing bits", with_part("eyJ"), "!credential"},
      {"not json", with_part(base64url_encode(as_bytes("not json"))), "!invalid"},
      {"empty claims part", with_part(""), "!invalid"},
      {"fractional exp", with_claims(R"({"exp":1.5,"iat":1})"), "!credential"},
      {"exp as 1.0", with_claims(R"({"exp":1.0,"iat":1})"), "!credential"},
      {"negative exp", with_claims(R"({"exp":-1,"iat":1})"), "!credential"},
      {"exp as text", with_claims(R"({"exp":"2","iat":1})"), "!credential"},
      {"iat missing", with_claims(R"({"exp":2})"), "!credential"},
      {"claims an array", with_claims("[2,1]"), "!credential"},
      {"largest exp", with_claims(R"({"exp":18446744073709551615,"iat":0})"), "ok"},
      {"exp too large", with_claims(R"({"exp":18446744073709551616,"iat":0})"), "!credential"},
  };
  for (const auto& c : cases) {
    Json session = c.session;
    auto result = vault::wrap_session(*vault_, session);
    EXPECT_EQ(result ? std::string("ok") : "!" + std::string(error_name(result.error())), c.expected) << c.what;
    // The first case is the one that carries a provider token: it must go even when there are no
    // tokens to wrap.
    if (session.is_object()) EXPECT_FALSE(session.contains("provider_token")) << c.what;
  }
  // The largest value must come out digit for digit, which it would not after a detour through a
  // double.
  auto largest = with_claims(R"({"exp":18446744073709551615,"iat":0})");
  ASSERT_TRUE(vault::wrap_session(*vault_, largest).ok());
  EXPECT_EQ(decoded(part(largest["access_token"], 1)), R"({"exp":18446744073709551615,"iat":0})");
}

TEST_F(VaultFixture, WrapWithoutTokensAddsNoRecord) {
  Json session = {{"user", {{"id", "u"}}}};
  const Json before = session;
  ASSERT_TRUE(vault::wrap_session(*vault_, session).ok());
  EXPECT_EQ(session, before);
  EXPECT_EQ((*vault_->state().lock())->cache.size(), 0u);
}

// Two wraps of the same real tokens give two independent records, and the second does not
// invalidate the handles of the first.
TEST_F(VaultFixture, EveryWrapMakesNewHandles) {
  Json first = make_session();
  Json second = make_session();
  ASSERT_TRUE(vault::wrap_session(*vault_, first).ok());
  ASSERT_TRUE(vault::wrap_session(*vault_, second).ok());
  EXPECT_NE(first["access_token"], second["access_token"]);
  EXPECT_NE(first["refresh_token"], second["refresh_token"]);
  EXPECT_EQ(bearer(*vault_, first), bearer(*vault_, second));
  EXPECT_EQ(refresh(*vault_, first), "real-refresh-sig");
  EXPECT_EQ(refresh(*vault_, second), "real-refresh-sig");
}

// The cache holds 32 records, so the 33rd wrap pushes out s0 and leaves s1 to s32 in place.
TEST_F(VaultFixture, OldestUnboundRecordIsEvicted) {
  std::vector<Json> sessions;
  for (int i = 0; i < 33; ++i) {
    sessions.push_back(make_session("s" + std::to_string(i)));
    ASSERT_TRUE(vault::wrap_session(*vault_, sessions.back()).ok());
  }
  EXPECT_EQ(bearer(*vault_, sessions[0]), "!credential");
  EXPECT_EQ(refresh(*vault_, sessions[0]), "!credential");
  for (int i = 1; i < 33; ++i) EXPECT_EQ(refresh(*vault_, sessions[i]), "real-refresh-s" + std::to_string(i));
}

TEST_F(VaultFixture, FullOfBoundRecordsIsBusy) {
  {
    // The guard lives in its own block because wrap_session takes the same lock below.
    auto state = vault_->state().lock();
    for (int i = 0; i < 32; ++i) {
      ASSERT_TRUE((*state)->cache.remember_tokens(record(std::to_string(i), "key" + std::to_string(i))).ok());
    }
  }
  Json session = make_session();
  auto result = vault::wrap_session(*vault_, session);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), CommandError::busy);
  // Even on failure the caller must not get the real refresh token back. The handle left in the
  // session resolves to nothing, as no record was kept.
  EXPECT_NE(session["refresh_token"], "real-refresh-sig");
  EXPECT_EQ(bearer(*vault_, session), "!credential");
  EXPECT_EQ((*vault_->state().lock())->cache.size(), 32u);
}

// Follows one cache through replacement and removal. A record gives way to a newcomer with the
// same access handle or the same binding, so "a" and "b" remain two records after "a" is stored
// again, and "c" then takes the place of "b" because both are bound to "k".
TEST(SessionCache, RememberReplacesAndEvicts) {
  vault::SessionCache cache;
  ASSERT_TRUE(cache.remember_tokens(record("a")).ok());
  ASSERT_TRUE(cache.remember_tokens(record("b", "k")).ok());
  auto again = record("a");
  again.tokens.bearer = SecureString("bearer-a2");
  ASSERT_TRUE(cache.remember_tokens(std::move(again)).ok());  // same access handle: replaced
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.find_by_access_handle("access-a")->tokens.bearer.view(), "bearer-a2");

  ASSERT_TRUE(cache.remember_tokens(record("c", "k")).ok());  // same binding: replaced
  EXPECT_EQ(cache.find_by_access_handle("access-b"), nullptr);
  EXPECT_EQ(cache.size(), 2u);

  // A lookup needs both handles from one record. A bound record also needs its own name, while the
  // unbound "a" matches whatever name is asked for.
  EXPECT_NE(cache.find_cached_tokens("access-c", "refresh-c", "k"), nullptr);
  EXPECT_EQ(cache.find_cached_tokens("access-c", "refresh-c", "other"), nullptr);
  EXPECT_EQ(cache.find_cached_tokens("access-c", "refresh-a", "k"), nullptr);
  EXPECT_NE(cache.find_cached_tokens("access-a", "refresh-a", "anything"), nullptr);

  cache.drop_tokens_for_key("other");
  EXPECT_EQ(cache.size(), 2u);
  // Dropping by key touches records bound to that name; the unbound "a" stays until it is dropped
  // by its handle.
  cache.drop_tokens_for_key("k");
  EXPECT_EQ(cache.find_by_access_handle("access-c"), nullptr);
  EXPECT_NE(cache.find_by_access_handle("access-a"), nullptr);
  cache.drop_tokens_for_access_handle("access-a");
  EXPECT_EQ(cache.size(), 0u);
}

// The cache is filled with bound0 and then 1 to 31. The next record evicts 1, since the older
// bound0 is bound and is passed over, and the one after that evicts 2, so skipping a record does
// not disturb the order of the rest.
TEST(SessionCache, EvictionSkipsBoundRecordsAndKeepsOrder) {
  vault::SessionCache cache;
  ASSERT_TRUE(cache.remember_tokens(record("bound0", "k0")).ok());
  for (int i = 1; i < 32; ++i) ASSERT_TRUE(cache.remember_tokens(record(std::to_string(i))).ok());
  ASSERT_TRUE(cache.remember_tokens(record("new")).ok());
  EXPECT_EQ(cache.size(), 32u);
  EXPECT_NE(cache.find_by_access_handle("access-bound0"), nullptr);
  EXPECT_EQ(cache.find_by_access_handle("access-1"), nullptr);
  EXPECT_NE(cache.find_by_access_handle("access-2"), nullptr);
  ASSERT_TRUE(cache.remember_tokens(record("newer")).ok());
  EXPECT_EQ(cache.find_by_access_handle("access-2"), nullptr);
  EXPECT_NE(cache.find_by_access_handle("access-3"), nullptr);
}

// The access handle alone is enough to drop the refresh token as well. Forgetting an unknown
// handle succeeds, so callers may repeat it.
TEST_F(VaultFixture, ForgetDropsTheWholeRecord) {
  Json session = make_session();
  ASSERT_TRUE(vault::wrap_session(*vault_, session).ok());
  ASSERT_TRUE(vault::forget_session(*vault_, session["access_token"].get<std::string>()).ok());
  EXPECT_EQ(bearer(*vault_, session), "!credential");
  EXPECT_EQ(refresh(*vault_, session), "!credential");
  EXPECT_TRUE(vault::forget_session(*vault_, "unknown").ok());
}

TEST_F(VaultFixture, BrokenVaultLockIsCredential) {
  Json session = make_session();
  ASSERT_TRUE(vault::wrap_session(*vault_, session).ok());
  // The guard is a temporary, so the lock is released at the end of this statement and the calls
  // below meet a broken lock, not a held one.
  vault_->state().lock()->poison();
  Json another = make_session("x");
  EXPECT_EQ(vault::wrap_session(*vault_, another).error(), CommandError::credential);
  EXPECT_EQ(bearer(*vault_, session), "!credential");
  EXPECT_EQ(refresh(*vault_, session), "!credential");
  EXPECT_EQ(vault::forget_session(*vault_, "x").error(), CommandError::credential);
}

// Handles need random bytes; when the draw fails, no record may be left in the cache.
TEST_F(VaultFixture, FailedHandleDrawIsCredential) {
  ScopedRandomSource failing([](std::span<std::uint8_t>) { return false; });
  Json session = make_session();
  auto result = vault::wrap_session(*vault_, session);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), CommandError::credential);
  EXPECT_EQ((*vault_->state().lock())->cache.size(), 0u);
}

TEST_F(VaultFixture, SessionSecretStoresRealTokensAndSurvivesRestart) {
  Json session = make_session();
  const std::string real_access = session["access_token"];
  ASSERT_TRUE(vault::wrap_session(*vault_, session).ok());
  // This text holds the handles, not the real tokens. The vault looks the real ones up in its
  // cache when the secret is written.
  const std::string text = dump_json(session);
  ASSERT_EQ(write(kSessionKey, text), "null");
  EXPECT_EQ((*vault_->state().lock())->cache.size(), 1u) << "the unbound record is replaced by the bound one";

  const auto data_dir = dir_->path() / "data";
  // Both owners are let go before the same directory is opened again, as at a process exit. What
  // carries over is the store on disk and the fixture's keychain, which still has the key.
  store_.reset();
  vault_.reset();
  auto reopened = store::open_store(data_dir, *runtime_);
  ASSERT_TRUE(reopened.ok());
  store_ = *reopened;
  new_vault();
  // The handles mean nothing to the new vault until it has read the session secret, which puts the
  // record back in its cache.
  EXPECT_EQ(bearer(*vault_, session), "!credential");
  // A read answers with the value as a JSON string, so the expected text is the session's JSON
  // encoded once more.
  EXPECT_EQ(read(kSessionKey), dump_json(Json(text)));
  EXPECT_EQ(bearer(*vault_, session), real_access);
  EXPECT_EQ(refresh(*vault_, session), "real-refresh-sig");
  EXPECT_EQ(read(kSessionKey), dump_json(Json(text)));
  // Reading twice replaces the bound record and does not add a second one.
  EXPECT_EQ((*vault_->state().lock())->cache.size(), 1u);

  // Removing the secret must also drop its cached tokens, or the handles would outlive the stored
  // session.
  EXPECT_EQ(remove(kSessionKey), "null");
  EXPECT_EQ(bearer(*vault_, session), "!credential");
  EXPECT_EQ(read(kSessionKey), "null");
}

TEST_F(VaultFixture, ReadingTheSessionIntoAFullCacheIsBusy) {
  Json session = make_session();
  ASSERT_TRUE(vault::wrap_session(*vault_, session).ok());
  ASSERT_EQ(write(kSessionKey, dump_json(session)), "null");
  new_vault();
  {
    auto state = vault_->state().lock();
    for (int i = 0; i < 32; ++i) {
      ASSERT_TRUE((*state)->cache.remember_tokens(record(std::to_string(i), "key" + std::to_string(i))).ok());
    }
  }
  // Reading a session has to cache its tokens, and 32 bound records leave no room. The read fails
  // as a whole, so the caller gets no handles that could not be resolved.
  EXPECT_EQ(read(kSessionKey), "!busy");
  EXPECT_EQ(bearer(*vault_, session), "!credential");
  EXPECT_EQ(read(kUserKey), "null");
}

// A session secret can be written only when its two handles belong to one cached record that is
// unbound or already bound to the same name. The first write below binds the record to another
// name, which makes the write to kSessionKey fail.
TEST_F(VaultFixture, SessionSecretNeedsCachedHandles) {
  Json session = make_session();
  ASSERT_TRUE(vault::wrap_session(*vault_, session).ok());
  const std::string other_session_key = "corvanta.auth.production.session." + std::string(32, 'e');
  ASSERT_EQ(write(other_session_key, dump_json(session)), "null");  // now bound to the other name

  // The access handle is still known here; a refresh handle from elsewhere is enough for a
  // refusal.
  Json unknown = session;
  unknown["refresh_token"] = "00000000-0000-4000-8000-000000000000";
  struct Case {
    const char* what;
    std::string value;
    std::string expected;
  };
  const Case cases[] = {
      {"bound to another name", dump_json(session), "!credential"},
      {"handles not cached", dump_json(unknown), "!credential"},
      {"not json", "{", "!invalid"},
      {"duplicate key", R"({"access_token":"a","access_token":"b","refresh_token":"c"})", "!invalid"},
      {"no tokens", R"({"user":1})", "!credential"},
      {"token not a string", R"({"access_token":1,"refresh_token":"c"})", "!credential"},
      {"not an object", "[]", "!credential"},
  };
  for (const auto& c : cases) {
    // The rows are compared around each write, because a refused write must leave the table as it
    // was.
    const std::string rows = secrets_rows();
    EXPECT_EQ(write(kSessionKey, c.value), c.expected) << c.what;
    EXPECT_EQ(secrets_rows(), rows) << c.what;
  }
  // Writing again under the name the record is bound to still works, so the refusals above did not
  // drop the record.
  EXPECT_EQ(write(other_session_key, dump_json(session)), "null");
  EXPECT_EQ(write(kUserKey, dump_json(session)), "null");  // other names store no tokens
}

// Runs the commands in their callback form. The answer may arrive on another thread, so the list
// is guarded by a mutex and the test waits on a condition variable.
TEST_F(VaultFixture, CommandsAnswerThroughTheResolver) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> answers;
  auto resolver = [&] {
    return Resolver(
        [&](bool ok, std::string text) {
          std::lock_guard hold(mutex);
          answers.push_back((ok ? "ok " : "err ") + text);
          changed.notify_all();
        },
        CommandError::credential);
  };
  // Waits until count answers are there, for at most 10 seconds, and returns the number found. The
  // callers compare it for equality, so a missing answer and a surplus one both fail.
  auto wait = [&](std::size_t count) {
    std::unique_lock hold(mutex);
    changed.wait_for(hold, std::chrono::seconds(10), [&] { return answers.size() >= count; });
    return answers.size();
  };
  vault::secret_write(*store_, *vault_, kPointerKey, "pointer", resolver());
  // Waiting after each command fixes the order of the answers and makes sure that the read sees
  // the finished write.
  ASSERT_EQ(wait(1), 1u);
  vault::secret_read(*store_, *vault_, kPointerKey, resolver());
  ASSERT_EQ(wait(2), 2u);
  vault::secret_remove(*store_, *vault_, kPointerKey, resolver());
  ASSERT_EQ(wait(3), 3u);
  vault::secret_read(*store_, *vault_, "bad", resolver());
  ASSERT_EQ(wait(4), 4u);
  EXPECT_EQ(answers, (std::vector<std::string>{"ok null", "ok \"pointer\"", "ok null", "err \"invalid\""}));
}

}  // namespace
}  // namespace corvanta::testing
