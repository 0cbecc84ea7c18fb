/*
 * Checks the byte helpers against fixed vectors: both Base64 alphabets, hex output and SHA-256.
 * The encoders are compared with known text and then inverted by the matching decoder, while
 * separate tables list text that a decoder must refuse. Both decoders are strict, so each byte
 * string has one accepted spelling per alphabet.
 */
#include "common/bytes.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The same bytes in both spellings. The url form drops the padding and uses - and _ in place of +
// and /.
struct Vector {
  std::string_view plain;
  std::string_view standard;
  std::string_view url;
};

// RFC 4648 section 10, plus bytes that use the two alphabet-specific digits.
const Vector kVectors[] = {
    {"", "", ""},
    {"f", "Zg==", "Zg"},
    {"fo", "Zm8=", "Zm8"},
    {"foo", "Zm9v", "Zm9v"},
    {"foob", "Zm9vYg==", "Zm9vYg"},
    {"fooba", "Zm9vYmE=", "Zm9vYmE"},
    {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
    {"\xfb\xff", "+/8=", "-_8"},
    {"\xfb\xef\xbe", "++++", "----"},
};

TEST(Base64, EncodesAndDecodesVectors) {
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.standard);
    EXPECT_EQ(base64_encode(as_bytes(v.plain)), v.standard);
    EXPECT_EQ(base64url_encode(as_bytes(v.plain)), v.url);
    auto standard = base64_decode(v.standard);
    ASSERT_TRUE(standard.has_value());
    EXPECT_EQ(text_of(*standard), v.plain);
    auto url = base64url_decode(v.url);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(text_of(*url), v.plain);
  }
}

TEST(Base64, RoundTripsEveryByteValue) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  // As 37 leaves 1 when divided by 3, the lengths 0, 37, 74 and so on pass through all three
  // padding cases.
  for (std::size_t length = 0; length <= all.size(); length += 37) {
    ByteView part(all.data(), length);
    EXPECT_EQ(base64_decode(base64_encode(part)), Bytes(part.begin(), part.end()));
    EXPECT_EQ(base64url_decode(base64url_encode(part)), Bytes(part.begin(), part.end()));
  }
}

TEST(Base64, StandardRefusesMalformedText) {
  // "Zh==" would give the same byte as "Zg==" if the four unused low bits were ignored, so they
  // must be zero. The last entry states its length because the view would otherwise end at the
  // NUL.
  const std::string_view refused[] = {
      "Zg",         // padding missing
      "Zg=",        // padding short
      "Zg===",      // padding long
      "Zm9vY===",   // three padding characters
      "====",       // padding only
      "=Zg=",       // padding first
      "Zg==Zg==",   // padding inside
      "Zh==",       // non-zero unused bits
      "Zm9=",       // non-zero unused bits
      "Zm9v\n",     // line break
      "Zm 9v",      // blank
      " Zm9v",      // leading blank
      "-_8=",       // URL-safe alphabet
      "Zm9v*A==",   // foreign character
      std::string_view("Zm\0v", 4),
  };
  for (auto text : refused) {
    EXPECT_FALSE(base64_decode(text).has_value()) << text;
  }
}

TEST(Base64, UrlSafeRefusesMalformedText) {
  // A single leftover digit carries six bits, too few for a byte, so lengths of 4n + 1 are
  // refused.
  const std::string_view refused[] = {
      "Zg==",   // padding
      "Zm8=",   // padding
      "+/8",    // standard alphabet
      "Z",      // one digit cannot hold a byte
      "Zm9vY",  // five digits
      "Zh",     // non-zero unused bits
      "Zm9",    // non-zero unused bits
      "Zm9v ",  // blank
  };
  for (auto text : refused) {
    EXPECT_FALSE(base64url_decode(text).has_value()) << text;
  }
}

TEST(Hex, IsLowerCaseAndPadded) {
  // 0x00 and 0x0f show that leading zeros are kept, giving two digits per byte.
  const Bytes bytes{0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(hex_lower(bytes), "000fa0ff");
  EXPECT_EQ(hex_lower({}), "");
}

TEST(Sha256, MatchesPublishedVectors) {
  // The inputs range from empty to a million bytes, so hashing over many blocks is covered too.
  const std::pair<std::string, std::string_view> vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [input, digest] : vectors) {
    EXPECT_EQ(sha256_hex(input), digest);
  }
  // Hashing and hex encoding in two steps must agree with sha256_hex.
  EXPECT_EQ(hex_lower(sha256(as_bytes("abc"))), vectors[1].second);
}

}  // namespace
}  // namespace corvanta
