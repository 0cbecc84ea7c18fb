/*
 * Runs the keychain, alone and under a vault, against the Secret Service on the session bus. The
 * tests depend on their surroundings: two need a running service, and the last needs a bus without
 * a usable one. The first expects a keyring with no master key and leaves a 33-byte item behind,
 * which a vault refuses as a key, so the vault test needs a keyring of its own.
 */
#include <chrono>
#include <thread>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/linux/keychain_secret.h"
#include "vault_fixture.h"

namespace corvanta::testing {
namespace {

// Waits (bounded) until the keyring daemon owns the Secret Service name on the private bus.
bool secret_service_ready() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  bool ready = false;
  // At most 200 tries with 50 ms pauses, so about 10 seconds when the bus answers at once. A
  // failed call counts as not ready and is tried again.
  for (int attempt = 0; attempt < 200 && !ready; ++attempt) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.freedesktop.secrets"),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
                                                  nullptr);
    if (reply != nullptr) {
      gboolean owned = FALSE;
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
      ready = owned;
    }
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  g_object_unref(bus);
  return ready;
}

TEST(SecretServiceKeychain, StoresAndReadsTheMasterKey) {
  ASSERT_TRUE(secret_service_ready());
  auto keychain = platform::make_secret_service_keychain();
  auto missing = keychain->read_master_key();
  ASSERT_TRUE(missing.ok());
  // A missing item is a successful read with no value, not an error.
  EXPECT_FALSE(missing->has_value());

  Bytes first(32);
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::uint8_t>(i * 7 + 1);
  first[5] = 0;  // binary data, not text
  ASSERT_TRUE(keychain->store_master_key(first).ok());
  auto read = keychain->read_master_key();
  ASSERT_TRUE(read.ok());
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ(Bytes((*read)->span().begin(), (*read)->span().end()), first);

  Bytes second(33, 0xab);
  ASSERT_TRUE(keychain->store_master_key(second).ok());
  // A new keychain object has to fetch the value from the service, so this shows that the second
  // store replaced the item. The 33 bytes come back as stored: the keychain does not enforce the
  // key length.
  auto replaced = platform::make_secret_service_keychain()->read_master_key();
  ASSERT_TRUE(replaced.ok() && replaced->has_value());
  EXPECT_EQ((*replaced)->size(), 33u);
}

class SecretServiceVault : public VaultFixture {};

TEST_F(SecretServiceVault, SecretsSurviveANewVault) {
  ASSERT_TRUE(secret_service_ready());
  auto keychain = platform::make_secret_service_keychain();
  vault_ = vault::make_vault(*runtime_, keychain);
  ASSERT_EQ(write(kPointerKey, "pointer"), "null");
  auto item = keychain->read_master_key();
  ASSERT_TRUE(item.ok() && item->has_value());
  EXPECT_EQ((*item)->size(), 32u);
  // The new vault has neither the key nor the value in memory, so it must get the key from the
  // keyring and decrypt the stored row.
  vault_ = vault::make_vault(*runtime_, platform::make_secret_service_keychain());
  EXPECT_EQ(read(kPointerKey), "\"pointer\"");
}

TEST(NoSecretService, AccessFailsCleanly) {
  auto keychain = platform::make_secret_service_keychain();
  auto read = keychain->read_master_key();
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), platform::KeychainFault::access);
  EXPECT_FALSE(keychain->store_master_key(Bytes(32, 1)).ok());
}

}  // namespace
}  // namespace corvanta::testing
