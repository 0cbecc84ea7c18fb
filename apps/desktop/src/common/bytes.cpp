/*
 * Converts bytes to hexadecimal and two forms of base64 text and back from base64, and computes
 * SHA-256 digests. Both base64 forms share one encoder and one decoder, which differ only in
 * alphabet and padding. base64_decode strips the padding first, so the shared decoder sees only
 * digits and refuses everything else.
 */
#include "common/bytes.h"

#include <cstdlib>

#include <openssl/evp.h>

namespace corvanta {
namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(ByteView bytes, std::string_view alphabet, bool pad) {
  std::string text;
  // Rounds up to whole groups of four: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    text.push_back(alphabet[(group >> 18) & 63]);
    text.push_back(alphabet[(group >> 12) & 63]);
    text.push_back(alphabet[(group >> 6) & 63]);
    text.push_back(alphabet[group & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return text;
  // Missing bytes count as zero bits. The bytes 0x4d 0x61 make 0x4d6100, whose first three digits
  // are 19, 22 and 4, so the standard text is "TWE=".
  const std::uint32_t group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
  text.push_back(alphabet[(group >> 18) & 63]);
  text.push_back(alphabet[(group >> 12) & 63]);
  if (rest == 2) text.push_back(alphabet[(group >> 6) & 63]);
  if (pad) text.append(rest == 2 ? "=" : "==");
  return text;
}

using DigitTable = std::array<std::int8_t, 256>;

constexpr DigitTable digit_table(std::string_view alphabet) {
  DigitTable table{};
  // -1 marks characters outside the alphabet; zero cannot, as it is the value of the first digit.
  table.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<std::uint8_t>(alphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}

constexpr DigitTable kStandardDigits = digit_table(kStandard);
constexpr DigitTable kUrlSafeDigits = digit_table(kUrlSafe);

// Decodes unpadded text: its length modulo 4 must not be 1 and the unused low bits of the last
// digit must be zero.
std::optional<Bytes> decode_unpadded(std::string_view text, const DigitTable& digits_of) {
  // One leftover digit carries 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t group = 0;
  int digits = 0;
  for (char c : text) {
    // The unsigned cast keeps characters above 127 from becoming negative indexes.
    const int value = digits_of[static_cast<std::uint8_t>(c)];
    if (value < 0) return std::nullopt;
    group = (group << 6) | static_cast<std::uint32_t>(value);
    if (++digits == 4) {
      out.push_back(static_cast<std::uint8_t>(group >> 16));
      out.push_back(static_cast<std::uint8_t>(group >> 8));
      out.push_back(static_cast<std::uint8_t>(group));
      group = 0;
      digits = 0;
    }
  }
  if (digits == 2) {
    // Two digits hold 12 bits, of which 4 are unused. "TQ" gives 1232, and 1232 >> 4 is 0x4d; "TR"
    // leaves a low bit set and is refused, so each byte sequence has one accepted spelling.
    if ((group & 0x0f) != 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(group >> 4));
  } else if (digits == 3) {
    // Three digits hold 18 bits: two bytes and 2 unused bits.
    if ((group & 0x03) != 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(group >> 10));
    out.push_back(static_cast<std::uint8_t>(group >> 2));
  }
  return out;
}

}  // namespace

std::string hex_lower(ByteView bytes) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 15]);
  }
  return text;
}

std::string base64_encode(ByteView bytes) { return encode(bytes, kStandard, true); }

std::optional<Bytes> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // A non-empty text has at least four characters here, so reading the second last is within
  // bounds. At most two signs are stripped; in "T===" the third stays and fails the digit lookup.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  return decode_unpadded(text.substr(0, text.size() - padding), kStandardDigits);
}

std::string base64url_encode(ByteView bytes) { return encode(bytes, kUrlSafe, false); }

std::optional<Bytes> base64url_decode(std::string_view text) { return decode_unpadded(text, kUrlSafeDigits);
}

std::array<std::uint8_t, 32> sha256(ByteView bytes) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  // Fails only when the library cannot allocate; a wrong digest must never be returned.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    std::abort();
  }
  return digest;
}

std::string sha256_hex(ByteView bytes) { return hex_lower(sha256(bytes)); }

}  // namespace corvanta
