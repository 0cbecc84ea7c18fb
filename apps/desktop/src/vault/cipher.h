#pragma once

#include <array>
#include <cstdint>

#include "common/bytes.h"
#include "common/result.h"
#include "common/secure_buffer.h"

namespace corvanta::vault {

inline constexpr std::size_t NONCE_BYTES = 12;
inline constexpr std::size_t TAG_BYTES = 16;
inline constexpr std::size_t KEY_BYTES = 32;

using Nonce = std::array<std::uint8_t, NONCE_BYTES>;

// AES-256-GCM, rebuilt from the key at every call. `seal` answers nonce, ciphertext and tag in one
// blob; `open` takes such a blob. Both fail with "credential".
Result<Bytes> seal(const SecureBytes& key, const Nonce& nonce, ByteView plaintext, ByteView associated);
Result<SecureBytes> open(const SecureBytes& key, ByteView blob, ByteView associated);

}  // namespace corvanta::vault
