/*
 * Keeps the master key in memory behind a mutex, counting reads and stores and failing them on
 * request, while `set_item` and `item` reach the stored bytes without touching counters or failure
 * switches.
 */
#include "platform/sim/keychain_memory.h"

namespace corvanta::platform {

Result<std::optional<SecureBytes>, KeychainFault> MemoryKeychain::read_master_key() {
  std::lock_guard hold(mutex_);
  // Counted before the failure check, so failed attempts show up too.
  ++reads_;
  if (fail_reads_) return Err(KeychainFault::access);
  // A missing item is a successful, empty result, distinct from the access error.
  if (!item_) return std::optional<SecureBytes>{};
  return std::optional<SecureBytes>(SecureBytes(*item_));
}

Status<KeychainFault> MemoryKeychain::store_master_key(ByteView key) {
  std::lock_guard hold(mutex_);
  ++stores_;
  // Returns before the assignment, so a failed store leaves the previous item intact.
  if (fail_stores_) return Err(KeychainFault::store);
  item_ = Bytes(key.begin(), key.end());
  return Unit{};
}

void MemoryKeychain::set_item(std::optional<Bytes> data) {
  std::lock_guard hold(mutex_);
  item_ = std::move(data);
}

std::optional<Bytes> MemoryKeychain::item() const {
  std::lock_guard hold(mutex_);
  return item_;
}

void MemoryKeychain::set_read_failure(bool fail) {
  std::lock_guard hold(mutex_);
  fail_reads_ = fail;
}

void MemoryKeychain::set_store_failure(bool fail) {
  std::lock_guard hold(mutex_);
  fail_stores_ = fail;
}

int MemoryKeychain::reads() const {
  std::lock_guard hold(mutex_);
  return reads_;
}

int MemoryKeychain::stores() const {
  std::lock_guard hold(mutex_);
  return stores_;
}

}  // namespace corvanta::platform
