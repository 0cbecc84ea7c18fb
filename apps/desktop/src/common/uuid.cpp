/*
 * Converts UUIDs between text and 16 bytes and makes random ones. Parsing picks the accepted form
 * by length alone, strips any wrapper and hands the digits to one shared loop; malformed text
 * gives nullopt.
 */
#include "common/uuid.h"

#include "common/random.h"

namespace corvanta {
namespace {

// Returns -1 for a character that is not a hex digit, which `parse_digits` tests before combining
// digits.
int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 32 hex digits, with hyphens after digits 8, 12, 16 and 20 when `hyphenated`.
std::optional<Uuid> parse_digits(std::string_view text, bool hyphenated) noexcept {
  // Indexes without bounds checks: `text` must hold 32 characters, or 36 when hyphenated, as the
  // length switch in `parse_uuid` ensures.
  Uuid uuid;
  std::size_t at = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    // `i` counts bytes, two digits each, so byte 4 follows digit 8.
    if (hyphenated && (i == 4 || i == 6 || i == 8 || i == 10)) {
      if (text[at] != '-') return std::nullopt;
      ++at;
    }
    const int high = hex_value(text[at]);
    const int low = hex_value(text[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // For "a7", 10 << 4 | 7 gives 167, or 0xa7.
    uuid.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    at += 2;
  }
  return uuid;
}

}  // namespace

std::string Uuid::to_string() const {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 15]);
  }
  return text;
}

std::optional<Uuid> parse_uuid(std::string_view text) noexcept {
  constexpr std::string_view kUrn = "urn:uuid:";
  switch (text.size()) {
    case 32:
      return parse_digits(text, false);
    case 36:
      return parse_digits(text, true);
    // 36 characters plus two braces; the URN form below is 9 + 36 = 45, with its prefix matched in
    // lower case only.
    case 38:
      if (text.front() != '{' || text.back() != '}') return std::nullopt;
      return parse_digits(text.substr(1, 36), true);
    case 45:
      if (!text.starts_with(kUrn)) return std::nullopt;
      return parse_digits(text.substr(kUrn.size()), true);
    default:
      return std::nullopt;
  }
}

std::optional<Uuid> random_uuid_v4() noexcept {
  Uuid uuid;
  if (!fill_random(uuid.bytes)) return std::nullopt;
  // Sets the version to 4 in the high nibble, keeping the random low one: 0xff becomes 0x4f.
  uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0f) | 0x40);
  // Sets the top two bits to the standard variant, 10: 0xff becomes 0xbf.
  uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3f) | 0x80);
  return uuid;
}

}  // namespace corvanta
