/*
 * Holds secret bytes and text in standard containers and overwrites their storage before it is
 * released or reused. The byte class keeps its unused capacity wiped and so clears just its
 * current size, while the text class scrubs the whole capacity each time. Both do their own
 * growing, moving and assigning around that wipe.
 */
#include "common/secure_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace corvanta {
namespace {

// Overwrites every byte the string's buffer holds, including the part past its length (a short
// string's inline buffer keeps old characters there after a move or a shrink).
void scrub(std::string& text) noexcept {
  // Growing to the capacity does not reallocate, and it brings the bytes past the old length
  // within reach of the wipe. A string of 5 characters with capacity 15 has all 15 overwritten.
  text.resize(text.capacity());
  wipe(text.data(), text.size());
  text.clear();
}

}  // namespace

void wipe(void* data, std::size_t size) noexcept {
  // explicit_bzero is used because a plain memset on memory about to be freed may be optimised
  // away.
  if (data != nullptr && size != 0) explicit_bzero(data, size);
}

// Invariant: storage past size() is always wiped, so wiping [0, size()) wipes everything.
SecureBytes::SecureBytes(std::size_t size) : bytes_(size) {}

SecureBytes::SecureBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}

SecureBytes::SecureBytes(const SecureBytes& other) : bytes_(other.bytes_) {}

SecureBytes& SecureBytes::operator=(const SecureBytes& other) {
  if (this == &other) return *this;
  // Wiping first means that if `append` has to grow, the storage it gives up holds no old bytes.
  // The self-assignment check above keeps this from erasing the source.
  clear();
  append(other.span());
  return *this;
}

SecureBytes::SecureBytes(SecureBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
  other.clear();
}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept {
  if (this == &other) return *this;
  clear();
  bytes_.swap(other.bytes_);
  return *this;
}

SecureBytes::~SecureBytes() { clear(); }

void SecureBytes::append(std::span<const std::uint8_t> more) {
  if (more.empty()) return;
  if (bytes_.size() + more.size() <= bytes_.capacity()) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return;
  }
  std::vector<std::uint8_t> grown;
  // At least doubles the capacity: with 10 bytes held in a capacity of 16, adding 8 needs 18, so
  // 32 are reserved. Reserving up front keeps the two inserts from reallocating and leaving an
  // unwiped copy.
  grown.reserve(std::max(bytes_.capacity() * 2, bytes_.size() + more.size()));
  grown.insert(grown.end(), bytes_.begin(), bytes_.end());
  grown.insert(grown.end(), more.begin(), more.end());
  // After the swap `grown` frees the old storage, so it has to be wiped here.
  clear();
  bytes_.swap(grown);
}

void SecureBytes::clear() noexcept {
  wipe(bytes_.data(), bytes_.size());
  bytes_.clear();
}

SecureString::SecureString(std::string_view text) : text_(text) {}

SecureString::SecureString(std::string&& text) noexcept {
  // Swapping short strings copies characters between inline buffers, so the source may still hold
  // some until it is scrubbed.
  text_.swap(text);
  scrub(text);
}

SecureString::SecureString(const SecureString& other) : text_(other.text_) {}

SecureString& SecureString::operator=(const SecureString& other) {
  if (this == &other) return *this;
  scrub(text_);
  // The assignment may free the old buffer, which is why the scrub comes before it.
  text_.assign(other.text_);
  return *this;
}

SecureString::SecureString(SecureString&& other) noexcept {
  text_.swap(other.text_);
  scrub(other.text_);
}

SecureString& SecureString::operator=(SecureString&& other) noexcept {
  if (this == &other) return *this;
  scrub(text_);
  text_.swap(other.text_);
  scrub(other.text_);
  return *this;
}

SecureString::~SecureString() { scrub(text_); }

void SecureString::clear() noexcept { scrub(text_); }

}  // namespace corvanta
