#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace corvanta {

// Fills `out` from the operating system's randomness. Returns false when the source failed; the
// caller maps that to its own CommandError kind. Never returns partially random data as success.
[[nodiscard]] bool fill_random(std::span<std::uint8_t> out) noexcept;

// Tests only: replaces the source until the guard is destroyed (e.g. to make every draw fail).
class ScopedRandomSource {
 public:
  using Source = std::function<bool(std::span<std::uint8_t>)>;
  explicit ScopedRandomSource(Source source);
  ~ScopedRandomSource();
  ScopedRandomSource(const ScopedRandomSource&) = delete;
  ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;
};

}  // namespace corvanta
