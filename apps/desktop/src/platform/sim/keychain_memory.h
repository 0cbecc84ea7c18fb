#pragma once

#include <mutex>
#include <optional>

#include "platform/keychain.h"

namespace corvanta::platform {

// A keychain item held in memory, with faults to inject: a missing item, data of any length, a
// refused read and a failing store.
class MemoryKeychain final : public Keychain {
 public:
  Result<std::optional<SecureBytes>, KeychainFault> read_master_key() override;
  Status<KeychainFault> store_master_key(ByteView key) override;

  void set_item(std::optional<Bytes> data);
  std::optional<Bytes> item() const;
  void set_read_failure(bool fail);
  void set_store_failure(bool fail);
  int reads() const;
  int stores() const;

 private:
  mutable std::mutex mutex_;
  std::optional<Bytes> item_;
  bool fail_reads_ = false;
  bool fail_stores_ = false;
  int reads_ = 0;
  int stores_ = 0;
};

}  // namespace corvanta::platform
