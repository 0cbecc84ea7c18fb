/*
 * Checks which secret names are accepted, when the vault reads or creates its key, and how stored
 * values are encrypted, parsed and refused. A write wraps the value in a small JSON envelope,
 * seals it with the key and the secret's name, and stores the blob; a read undoes these steps in
 * reverse. The central test runs combinations of keychain state, table state and operation, and
 * the others take one rule at a time. Most go through the fixture's string helpers, while the blob
 * tests place rows in the store directly.
 */
#include <gtest/gtest.h>

#include "common/random.h"
#include "store/secrets.h"
#include "vault/cipher.h"
#include "vault/secret_key.h"
#include "vault_fixture.h"

namespace corvanta::testing {
namespace {

using vault::SecretName;

// A name must match as a whole and in exact case, apart from the hex digits, which may be in
// either case. Only the bare session name is classed as bare_session; the other accepted names are
// plain values.
TEST(SecretKey, Rules) {
  const std::string prefix = "corvanta.auth.production.session.";
  const std::string flow = prefix + kHex + "-flow-";
  struct Case {
    std::string name;
    std::optional<SecretName> expected;
  };
  // A flow id has 8 to 64 characters, including "_" and "-" but not a dot, so lengths 7 and 65 are
  // refused. A session name one hex digit short or long is refused too.
  const Case cases[] = {
      {kPointerKey, SecretName::other},
      {kPointerKey + "x", std::nullopt},
      {"corvanta.auth.production.pointeR", std::nullopt},
      {"Corvanta.auth.production.pointer", std::nullopt},
      {kSessionKey, SecretName::bare_session},
      {prefix + "0123456789ABCDEF0123456789ABCDEF", SecretName::bare_session},
      {prefix + kHex.substr(1), std::nullopt},
      {prefix + kHex + "0", std::nullopt},
      {prefix + "g123456789abcdef0123456789abcdef", std::nullopt},
      {kSessionKey + "-user", SecretName::other},
      {kSessionKey + "-User", std::nullopt},
      {kSessionKey + "-code-verifier", SecretName::other},
      {kSessionKey + "-flows-code-verifier", SecretName::other},
      {flow + "abcdefgh-code-verifier", SecretName::other},
      {flow + "abc_EF-9-code-verifier", SecretName::other},
      {flow + "abcdefg-code-verifier", std::nullopt},
      {flow + std::string(64, 'z') + "-code-verifier", SecretName::other},
      {flow + std::string(65, 'z') + "-code-verifier", std::nullopt},
      {flow + "abcd.fgh-code-verifier", std::nullopt},
      {flow + "abcdefgh-code-verifie", std::nullopt},
      {flow + "abcdefgh", std::nullopt},
      {"", std::nullopt},
      {prefix, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vault::check_secret_key(c.name), c.expected) << c.name;
  // The sum is 33 for the prefix, 32 hex digits, 6 for "-flow-", 8 for the id and 14 for the
  // ending, 93 in all. The longest id adds 56 more, which makes 149.
  EXPECT_EQ((flow + "abcdefgh-code-verifier").size(), 93u);
  EXPECT_EQ((flow + std::string(64, 'z') + "-code-verifier").size(), 149u);
}

// What the vault finds in the keychain when the operation starts. In the last state the item is
// missing and storing a new one fails as well.
enum class KeychainState { missing, same_key, other_key, short_key, long_key, read_fails, missing_store_fails };
enum class TableState { empty, has_row };
enum class Op { read_row, read_absent, write_row, remove_row };

// Brings store, keychain and vault into a chosen starting state and runs one operation on it. The
// existing row is encrypted under key_, so of the keychain states just same_key can open it.
class VaultMatrixTest : public VaultFixture {
 protected:
  // The order matters: the row is written while the keychain still works and holds key_, then the
  // vault is replaced, and only then does the keychain take on the state under test.
  void prepare(KeychainState keychain, TableState table) {
    reset();
    keychain_->set_item(std::nullopt);
    // The matrix test leaves read failures switched on after a successful write, so both switches
    // are cleared for the next case.
    keychain_->set_read_failure(false);
    keychain_->set_store_failure(false);
    if (table == TableState::has_row) {
      keychain_->set_item(key_);
      ASSERT_EQ(write(kUserKey, "stored"), "null");
    }
    // The write above left the key in the old vault's memory. Without a new vault the operation
    // would use that key and not look at the keychain.
    new_vault();
    switch (keychain) {
      case KeychainState::missing:
        keychain_->set_item(std::nullopt);
        break;
      case KeychainState::same_key:
        keychain_->set_item(key_);
        break;
      case KeychainState::other_key:
        // The right length but the wrong bytes, so the key is accepted and the failure comes from
        // decryption.
        keychain_->set_item(Bytes(32, 0x77));
        break;
      case KeychainState::short_key:
        // One byte short here and one byte long in the next case, the nearest lengths that must be
        // refused.
        keychain_->set_item(Bytes(31, 0x11));
        break;
      case KeychainState::long_key:
        keychain_->set_item(Bytes(33, 0x11));
        break;
      case KeychainState::read_fails:
        // The item is good, so a failure can come from nothing but the read.
        keychain_->set_item(key_);
        keychain_->set_read_failure(true);
        break;
      case KeychainState::missing_store_fails:
        keychain_->set_item(std::nullopt);
        keychain_->set_store_failure(true);
        break;
    }
  }

  std::string perform(Op op) {
    switch (op) {
      case Op::read_row:
        return read(kUserKey);
      case Op::read_absent:
        return read(kPointerKey);
      case Op::write_row:
        return write(kUserKey, "new");
      case Op::remove_row:
        return remove(kUserKey);
    }
    return "";
  }

  const Bytes key_ = Bytes(32, 0x42);
};

// Runs each case from a fresh state and compares the answer, the use of the keychain and the
// table. With a missing key and an empty table, for example, a write reads the keychain, finds
// nothing, stores one new 32-byte key and succeeds. With a row present the same write is refused,
// because a new key could not open the old row.
TEST_F(VaultMatrixTest, KeychainTableOperation) {
  using K = KeychainState;
  using T = TableState;
  // The two flags describe side effects that the answer alone does not show: a null can come with
  // or without a keychain read.
  struct Case {
    K keychain;
    T table;
    Op op;
    std::string expected;
    bool keychain_read;   // the keychain was consulted
    bool key_created;     // a new 32-byte item now exists
  };
  const Case cases[] = {
      // A secret that does not exist never reaches the keychain.
      {K::missing, T::empty, Op::read_row, "null", false, false},
      {K::read_fails, T::empty, Op::read_row, "null", false, false},
      {K::short_key, T::has_row, Op::read_absent, "null", false, false},
      {K::read_fails, T::has_row, Op::read_absent, "null", false, false},
      // Reading an existing row needs the very key it was written with.
      {K::same_key, T::has_row, Op::read_row, "\"stored\"", true, false},
      {K::missing, T::has_row, Op::read_row, "!credential", true, false},
      {K::other_key, T::has_row, Op::read_row, "!credential", true, false},
      {K::short_key, T::has_row, Op::read_row, "!credential", true, false},
      {K::long_key, T::has_row, Op::read_row, "!credential", true, false},
      {K::read_fails, T::has_row, Op::read_row, "!credential", true, false},
      {K::missing_store_fails, T::has_row, Op::read_row, "!credential", true, false},
      // A key is created only for a write into an empty table.
      {K::missing, T::empty, Op::write_row, "null", true, true},
      {K::same_key, T::empty, Op::write_row, "null", true, false},
      {K::other_key, T::empty, Op::write_row, "null", true, false},
      {K::short_key, T::empty, Op::write_row, "!credential", true, false},
      {K::long_key, T::empty, Op::write_row, "!credential", true, false},
      {K::read_fails, T::empty, Op::write_row, "!credential", true, false},
      {K::missing_store_fails, T::empty, Op::write_row, "!credential", true, false},
      {K::missing, T::has_row, Op::write_row, "!credential", true, false},
      {K::same_key, T::has_row, Op::write_row, "null", true, false},
      {K::short_key, T::has_row, Op::write_row, "!credential", true, false},
      {K::long_key, T::has_row, Op::write_row, "!credential", true, false},
      {K::read_fails, T::has_row, Op::write_row, "!credential", true, false},
      {K::missing_store_fails, T::has_row, Op::write_row, "!credential", true, false},
      // Removing never needs the key.
      {K::missing, T::has_row, Op::remove_row, "null", false, false},
      {K::read_fails, T::has_row, Op::remove_row, "null", false, false},
      {K::short_key, T::empty, Op::remove_row, "null", false, false},
  };
  for (const auto& c : cases) {
    prepare(c.keychain, c.table);
    const auto label = ::testing::Message() << "keychain " << int(c.keychain) << " table " << int(c.table) << " op "
                                            << int(c.op);
    // Taken after prepare, which itself writes rows and uses the keychain. The counters keep
    // running, so the checks compare against these values and not against zero.
    const std::string rows_before = secrets_rows();
    const auto item_before = keychain_->item();
    const int reads_before = keychain_->reads();
    const int stores_before = keychain_->stores();

    EXPECT_EQ(perform(c.op), c.expected) << label;
    EXPECT_EQ(keychain_->reads() > reads_before, c.keychain_read) << label;
    if (c.key_created) {
      ASSERT_TRUE(keychain_->item().has_value()) << label;
      EXPECT_EQ(keychain_->item()->size(), 32u) << label;
      EXPECT_EQ(keychain_->stores(), stores_before + 1) << label;
    } else {
      // Without a new key the item must be unchanged, even when it has a bad length: the vault
      // does not repair or replace it.
      EXPECT_EQ(keychain_->item(), item_before) << label;
    }
    // A refused operation leaves the rows byte for byte as they were.
    if (c.expected.starts_with("!")) EXPECT_EQ(secrets_rows(), rows_before) << label;
    if (c.op == Op::remove_row) EXPECT_EQ(secrets_rows(), "") << label;
    if (c.op == Op::write_row && c.expected == "null") {
      keychain_->set_read_failure(true);  // the key is held now: no second keychain read
      EXPECT_EQ(read(kUserKey), "\"new\"") << label;
    }
  }
}

// The first write reads the keychain once, finds no key and stores a new one; the second write
// uses the key in memory. The new vault then adds one read and no store, which gives the totals 2
// and 1.
TEST_F(VaultFixture, KeyIsReadOnceAndReused) {
  ASSERT_EQ(write(kUserKey, "a"), "null");
  ASSERT_EQ(write(kPointerKey, "b"), "null");
  EXPECT_EQ(keychain_->reads(), 1);
  EXPECT_EQ(keychain_->stores(), 1);
  new_vault();
  EXPECT_EQ(read(kUserKey), "\"a\"");
  EXPECT_EQ(read(kPointerKey), "\"b\"");
  EXPECT_EQ(keychain_->reads(), 2);
  EXPECT_EQ(keychain_->stores(), 1);
}

// A lost key blocks new writes while a row encrypted under it remains. Once that row is removed,
// the same vault may create a key, so its earlier refusal is not remembered. The two stores are
// the first key and this one.
TEST_F(VaultFixture, RemovingEveryRowLetsTheNextWriteCreateAKey) {
  ASSERT_EQ(write(kUserKey, "a"), "null");
  keychain_->set_item(std::nullopt);
  new_vault();
  EXPECT_EQ(write(kPointerKey, "b"), "!credential");
  EXPECT_EQ(remove(kUserKey), "null");
  EXPECT_EQ(write(kPointerKey, "b"), "null");
  EXPECT_EQ(read(kPointerKey), "\"b\"");
  EXPECT_EQ(keychain_->stores(), 2);
}

// A blob is the nonce, the ciphertext and the tag. The envelope has 29 bytes, so the size is 12 +
// 29 + 16 = 57. Writing the same value twice must give different blobs, since a repeated nonce
// would break the cipher's guarantees.
TEST_F(VaultFixture, BlobLayoutAndFreshNonces) {
  ASSERT_EQ(write(kUserKey, "same"), "null");
  auto first = store::select_secret(*store_, kUserKey);
  ASSERT_EQ(write(kUserKey, "same"), "null");
  auto second = store::select_secret(*store_, kUserKey);
  ASSERT_TRUE(first.ok() && first->has_value() && second.ok() && second->has_value());
  const std::string envelope = R"({"view":"same","tokens":null})";
  EXPECT_EQ((*first)->size(), vault::NONCE_BYTES + envelope.size() + vault::TAG_BYTES);
  EXPECT_NE(**first, **second);
  EXPECT_FALSE(std::equal((*first)->begin(), (*first)->begin() + 12, (*second)->begin()));
  SecureBytes key(*keychain_->item());
  // Opened with the keychain's key and the secret's name, which is authenticated along with the
  // data though it is not part of the blob.
  auto plain = vault::open(key, **first, as_bytes(kUserKey));
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(std::string(plain->span().begin(), plain->span().end()), envelope);
}

// The largest value is accepted and one byte more is refused without touching the stored row.
// Names that break the rules are refused by all three operations, again with the table unchanged.
TEST_F(VaultFixture, ValueAndNameLimits) {
  const std::string at_limit(vault::MAX_SECRET_VALUE, 'v');
  EXPECT_EQ(write(kUserKey, at_limit), "null");
  EXPECT_EQ(read(kUserKey), dump_json(Json(at_limit)));
  const std::string rows = secrets_rows();
  EXPECT_EQ(write(kUserKey, at_limit + "v"), "!invalid");
  EXPECT_EQ(secrets_rows(), rows);
  const int reads = keychain_->reads();
  for (const std::string& name : {std::string("other"), kSessionKey + "x", kPointerKey.substr(1)}) {
    EXPECT_EQ(write(name, "x"), "!invalid");
    EXPECT_EQ(read(name), "!invalid");
    EXPECT_EQ(remove(name), "!invalid");
  }
  EXPECT_EQ(keychain_->reads(), reads);
  EXPECT_EQ(secrets_rows(), rows);
}

TEST_F(VaultFixture, TamperedBlobsAreRefused) {
  ASSERT_EQ(write(kUserKey, "value"), "null");
  auto stored = store::select_secret(*store_, kUserKey);
  ASSERT_TRUE(stored.ok() && stored->has_value());
  const Bytes blob = **stored;
  struct Case {
    const char* what;
    std::string name;
    Bytes blob;
  };
  auto flipped = [&](std::size_t at) {
    Bytes copy = blob;
    // Flipping one bit keeps the length, so authentication has to catch the change, not a size
    // check.
    copy[at] ^= 0x01;
    return copy;
  };
  // Bytes 0 to 11 are the nonce, the ciphertext starts at 12 and the tag is at the end. The short
  // blobs walk down the boundaries: 28 bytes leave an empty ciphertext, 20 leave 8 for the tag, 12
  // leave none, and 11 do not even fill the nonce.
  const Case cases[] = {
      {"nonce", kUserKey, flipped(0)},
      {"nonce end", kUserKey, flipped(11)},
      {"ciphertext", kUserKey, flipped(12)},
      {"tag", kUserKey, flipped(blob.size() - 1)},
      {"copied to another name", kPointerKey, blob},
      {"truncated tag", kUserKey, Bytes(blob.begin(), blob.end() - 1)},
      {"only nonce and tag", kUserKey, Bytes(blob.begin(), blob.begin() + 28)},
      {"under a tag", kUserKey, Bytes(blob.begin(), blob.begin() + 20)},
      {"nonce only", kUserKey, Bytes(blob.begin(), blob.begin() + 12)},
      {"under a nonce", kUserKey, Bytes(blob.begin(), blob.begin() + 11)},
      {"empty", kUserKey, Bytes{}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store::put_secret(*store_, c.name, c.blob).ok());
    const std::string rows = secrets_rows();
    EXPECT_EQ(read(c.name), "!credential") << c.what;
    // A row that fails to open is left as it is, neither deleted nor rewritten.
    EXPECT_EQ(secrets_rows(), rows) << c.what;
    // Puts the good blob back, so damage from one case does not reach the next and the last read
    // below can succeed.
    ASSERT_TRUE(store::put_secret(*store_, kUserKey, blob).ok());
  }
  EXPECT_EQ(read(kUserKey), "\"value\"");
}

// Seals chosen plaintexts with the vault's own key, so decryption succeeds and the outcome depends
// on the envelope alone. The first write is there to make the vault create that key.
TEST_F(VaultFixture, EnvelopeShapes) {
  ASSERT_EQ(write(kPointerKey, "x"), "null");
  SecureBytes key(*keychain_->item());
  const vault::Nonce nonce{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::string tokens = R"({"bearer":"b","refresh":"r","access_handle":"a","refresh_handle":"h"})";
  struct Case {
    std::string name;
    std::string plaintext;
    std::string expected;
  };
  // A missing "tokens" counts as null and unknown fields are ignored, but duplicate keys are
  // refused, inside the tokens too. Malformed envelopes give invalid. A well-formed one under the
  // wrong kind of name gives credential: tokens belong to a session name and must be present
  // there.
  const Case cases[] = {
      {kPointerKey, R"({"view":"v","tokens":null})", "\"v\""},
      {kPointerKey, R"({"view":"v"})", "\"v\""},
      {kPointerKey, R"({"tokens":null,"view":"v","later":[1]})", "\"v\""},
      {kPointerKey, R"({"view":"v","view":"w","tokens":null})", "!invalid"},
      {kPointerKey, R"({"view":1,"tokens":null})", "!invalid"},
      {kPointerKey, R"({"tokens":null})", "!invalid"},
      {kPointerKey, "not json", "!invalid"},
      {kPointerKey, "[\"v\"]", "!invalid"},
      {kPointerKey, "\xff", "!invalid"},
      {kPointerKey, R"({"view":"v","tokens":{"bearer":"b"}})", "!invalid"},
      {kPointerKey, R"({"view":"v","tokens":)" + tokens + "}", "!credential"},
      {kSessionKey, R"({"view":"v","tokens":null})", "!credential"},
      {kSessionKey, R"({"view":"v"})", "!credential"},
      {kSessionKey, R"({"view":"v","tokens":{"bearer":"b","bearer":"c","refresh":"r","access_handle":"a",)"
                    R"("refresh_handle":"h"}})",
       "!invalid"},
      {kSessionKey, R"({"view":"v","tokens":)" + tokens + "}", "\"v\""},
  };
  for (const auto& c : cases) {
    // A new vault for each case keeps tokens cached by an earlier one from affecting the result.
    new_vault();
    auto blob = vault::seal(key, nonce, as_bytes(c.plaintext), as_bytes(c.name));
    ASSERT_TRUE(blob.ok());
    ASSERT_TRUE(store::put_secret(*store_, c.name, *blob).ok());
    EXPECT_EQ(read(c.name), c.expected) << c.plaintext;
  }
  // Depends on the last case being the accepted session: its vault is still in place, and reading
  // the secret cached the tokens under handle "a".
  auto bearer = vault::bearer_for_access_handle(*vault_, "a");
  ASSERT_TRUE(bearer.ok());
  EXPECT_EQ(bearer->view(), "b");
}

TEST_F(VaultFixture, FailedRandomDrawsAreCredential) {
  ASSERT_EQ(write(kPointerKey, "kept"), "null");
  const std::string rows = secrets_rows();
  {
    ScopedRandomSource failing([](std::span<std::uint8_t>) { return false; });
    EXPECT_EQ(write(kPointerKey, "x"), "!credential");
  }
  {
    // This source reports success but delivers nothing but zeros, and the write must still fail.
    ScopedRandomSource zeros([](std::span<std::uint8_t> out) {
      std::fill(out.begin(), out.end(), 0);
      return true;
    });
    EXPECT_EQ(write(kPointerKey, "x"), "!credential");
  }
  EXPECT_EQ(secrets_rows(), rows);
  // With no rows and no key, the next write has to create a key. It therefore draws twice, first
  // the nonce and then the key.
  reset();
  keychain_->set_item(std::nullopt);
  {
    ScopedRandomSource failing_key([n = 0](std::span<std::uint8_t> out) mutable {
      std::fill(out.begin(), out.end(), 0x5a);
      return n++ == 0;  // the nonce is drawn, the key is not
    });
    EXPECT_EQ(write(kPointerKey, "x"), "!credential");
  }
  // A key that could not be drawn must not reach the keychain, and no row may be written without
  // it.
  EXPECT_FALSE(keychain_->item().has_value());
  EXPECT_EQ(secrets_rows(), "");
}

TEST_F(VaultFixture, BrokenLocks) {
  ASSERT_EQ(write(kPointerKey, "x"), "null");
  {
    // Breaks the store's lock while the vault's is intact, so the answer is storage. The guard's
    // block ends before the operations, which need the same lock.
    auto guard = store_->connection().lock();
    guard->poison();
  }
  EXPECT_EQ(read(kPointerKey), "!storage");
  EXPECT_EQ(write(kPointerKey, "y"), "!storage");
  EXPECT_EQ(remove(kPointerKey), "!storage");
  {
    auto guard = vault_->state().lock();
    guard->poison();
  }
  // Now both locks are broken and the answer changes to credential, so the vault's lock is checked
  // before the store's. A bad name is still invalid, as names are checked before either lock.
  EXPECT_EQ(read(kPointerKey), "!credential");
  EXPECT_EQ(write(kPointerKey, "y"), "!credential");
  EXPECT_EQ(remove(kPointerKey), "!credential");
  EXPECT_EQ(read("bad"), "!invalid");
}

}  // namespace
}  // namespace corvanta::testing
