/*
 * Encrypts and authenticates byte strings with OpenSSL's AES-256-GCM. The blob made by seal
 * carries its nonce and tag, so open needs only the key and the same associated data. Associated
 * data is authenticated but not stored, so a caller must be able to supply it again.
 */
#include "vault/cipher.h"

#include <algorithm>
#include <memory>

#include <openssl/evp.h>

namespace corvanta::vault {
namespace {

struct ContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

}  // namespace

// The caller must pass a nonce not yet used with this key, because repeating one breaks GCM's
// protection.
Result<Bytes> seal(const SecureBytes& key, const Nonce& nonce, ByteView plaintext, ByteView associated) {
  if (key.size() != KEY_BYTES) return CommandError::credential;
  Context ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  // The nonce length is set before the key and nonce are loaded. The null output pointer marks the
  // associated data, which has to be fed in before any plaintext.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NONCE_BYTES, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &length, associated.data(), static_cast<int>(associated.size())) != 1) {
    return CommandError::credential;
  }
  // 100 bytes of plaintext give a 128-byte blob: 12 of nonce, 100 of ciphertext and 16 of tag.
  Bytes blob(NONCE_BYTES + plaintext.size() + TAG_BYTES);
  std::copy(nonce.begin(), nonce.end(), blob.begin());
  std::uint8_t* out = blob.data() + NONCE_BYTES;
  int written = 0;
  if (EVP_EncryptUpdate(ctx.get(), out, &written, plaintext.data(), static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + written, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TAG_BYTES, out + plaintext.size()) != 1) {
    return CommandError::credential;
  }
  return blob;
}

Result<SecureBytes> open(const SecureBytes& key, ByteView blob, ByteView associated) {
  // Guards the subtraction below from wrapping around. A blob of exactly 28 bytes is allowed and
  // holds an empty plaintext.
  if (key.size() != KEY_BYTES || blob.size() < NONCE_BYTES + TAG_BYTES) return CommandError::credential;
  const std::size_t text_size = blob.size() - NONCE_BYTES - TAG_BYTES;
  auto ciphertext = blob.subspan(NONCE_BYTES, text_size);
  Nonce nonce;
  std::copy_n(blob.begin(), NONCE_BYTES, nonce.begin());
  std::array<std::uint8_t, TAG_BYTES> tag;
  std::copy_n(blob.begin() + NONCE_BYTES + text_size, TAG_BYTES, tag.begin());

  Context ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NONCE_BYTES, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &length, associated.data(), static_cast<int>(associated.size())) != 1) {
    return CommandError::credential;
  }
  SecureBytes plaintext(text_size);
  int written = 0;
  // The tag must be set before the final call, which verifies it. Until that succeeds the
  // decrypted bytes are unauthenticated, so a mismatch returns the error and not the buffer.
  if (EVP_DecryptUpdate(ctx.get(), plaintext.data(), &written, ciphertext.data(),
                        static_cast<int>(ciphertext.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TAG_BYTES, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), plaintext.data() + written, &length) != 1) {
    return CommandError::credential;
  }
  return plaintext;
}

}  // namespace corvanta::vault
