/*
 * Stores and fetches one binary master key through libsecret, blocking the calling thread until
 * the service answers. Reading and writing use the same schema and the same service and account
 * pair, so a later store replaces the earlier key. A read tells a missing key, returned as an
 * empty optional, from a failed lookup, returned as an access fault.
 */
#include "platform/linux/keychain_secret.h"

#include <libsecret/secret.h>

namespace corvanta::platform {
namespace {

// These two values identify the item; changing either makes lookups miss a key stored before.
constexpr const char* kService = "com.corvanta.desktop";
constexpr const char* kAccount = "vault-aes256-v1";

const SecretSchema* vault_schema() {
  // Static storage keeps the returned pointer valid. The flag makes lookups match on attributes
  // alone, ignoring the schema name, and the null name ends the attribute list.
  static const SecretSchema schema = {
      "com.corvanta.desktop.VaultKey",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
  };
  return &schema;
}

class SecretServiceKeychain final : public Keychain {
 public:
  Result<std::optional<SecureBytes>, KeychainFault> read_master_key() override {
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(vault_schema(), nullptr, &error, "service", kService,
                                                            "account", kAccount, nullptr);
    if (error != nullptr) {
      g_error_free(error);
      if (value != nullptr) secret_value_unref(value);
      return Err(KeychainFault::access);
    }
    if (value == nullptr) return std::optional<SecureBytes>{};
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    // data points into value, so the key must be built before value is released.
    SecureBytes key(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), length));
    secret_value_unref(value);
    return std::optional<SecureBytes>(std::move(key));
  }

  Status<KeychainFault> store_master_key(ByteView key) override {
    // libsecret copies the bytes into the new value, so key is not needed after this call.
    SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(key.data()),
                                          static_cast<gssize>(key.size()), "application/octet-stream");
    GError* error = nullptr;
    gboolean stored = secret_password_store_binary_sync(vault_schema(), SECRET_COLLECTION_DEFAULT,
                                                        "Corvanta vault key", value, nullptr, &error, "service",
                                                        kService, "account", kAccount, nullptr);
    secret_value_unref(value);
    if (error != nullptr) g_error_free(error);
    // The returned flag decides the result; the error's details are discarded.
    if (!stored) return Err(KeychainFault::store);
    return Unit{};
  }
};

}  // namespace

std::shared_ptr<Keychain> make_secret_service_keychain() { return std::make_shared<SecretServiceKeychain>(); }

}  // namespace corvanta::platform
