#pragma once

#include <optional>

#include "common/bytes.h"
#include "common/result.h"
#include "common/secure_buffer.h"

namespace corvanta::platform {

// Why a keychain call failed. Callers map both to their own error kind.
enum class KeychainFault {
  access,  // the keychain could not be opened or read, or access was refused
  store,   // writing the item failed
};

// The one keychain item that holds the vault's master key. Calls block: run them off the event loops.
class Keychain {
 public:
  virtual ~Keychain() = default;

  // The item's data, or nullopt when there is no item.
  virtual Result<std::optional<SecureBytes>, KeychainFault> read_master_key() = 0;

  // Creates the item (or sets its data) to `key`.
  virtual Status<KeychainFault> store_master_key(ByteView key) = 0;
};

}  // namespace corvanta::platform
