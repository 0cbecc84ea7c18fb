#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

// Overwrites memory in a way the compiler may not elide.
void wipe(void* data, std::size_t size) noexcept;
inline void wipe(std::string& text) noexcept { wipe(text.data(), text.size()); text.clear(); }
inline void wipe(std::vector<std::uint8_t>& bytes) noexcept { wipe(bytes.data(), bytes.size()); bytes.clear(); }

// Bytes that are wiped when destroyed, cleared or moved from. Never reallocates silently: growth
// wipes the old storage.
class SecureBytes {
 public:
  SecureBytes() = default;
  explicit SecureBytes(std::size_t size);
  explicit SecureBytes(std::span<const std::uint8_t> bytes);
  SecureBytes(const SecureBytes&);
  SecureBytes& operator=(const SecureBytes&);
  SecureBytes(SecureBytes&&) noexcept;
  SecureBytes& operator=(SecureBytes&&) noexcept;
  ~SecureBytes();

  std::uint8_t* data() noexcept { return bytes_.data(); }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  std::size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }
  std::span<std::uint8_t> span() noexcept { return bytes_; }
  std::span<const std::uint8_t> span() const noexcept { return bytes_; }
  void append(std::span<const std::uint8_t> more);
  void clear() noexcept;

 private:
  std::vector<std::uint8_t> bytes_;
};

// Text that is wiped when destroyed, cleared or moved from.
class SecureString {
 public:
  SecureString() = default;
  explicit SecureString(std::string_view text);
  explicit SecureString(const char* text) : SecureString(std::string_view(text)) {}
  explicit SecureString(std::string&& text) noexcept;  // takes the buffer; the source is left empty
  SecureString(const SecureString&);
  SecureString& operator=(const SecureString&);
  SecureString(SecureString&&) noexcept;
  SecureString& operator=(SecureString&&) noexcept;
  ~SecureString();

  std::string_view view() const noexcept { return text_; }
  const char* c_str() const noexcept { return text_.c_str(); }
  std::size_t size() const noexcept { return text_.size(); }
  bool empty() const noexcept { return text_.empty(); }
  void clear() noexcept;
  friend bool operator==(const SecureString& a, const SecureString& b) noexcept { return a.text_ == b.text_; }

 private:
  std::string text_;
};

}  // namespace corvanta
