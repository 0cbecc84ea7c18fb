#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // Lower-case, hyphenated.
  std::string to_string() const;
  int version() const noexcept { return bytes[6] >> 4; }
  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

// Accepts the four standard text forms in either letter case: hyphenated, 32 plain hex digits,
// braced hyphenated, and "urn:uuid:" + hyphenated (the prefix itself in lower case). Nothing else:
// no blanks, no mixed forms.
std::optional<Uuid> parse_uuid(std::string_view text) noexcept;

// A new version 4 UUID from the OS randomness; nullopt when the randomness failed.
std::optional<Uuid> random_uuid_v4() noexcept;

}  // namespace corvanta
