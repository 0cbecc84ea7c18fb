/*
 * Checks UUID parsing, version 4 generation and the replaceable random source beneath it. Parsed
 * values are compared through to_string(), which yields one lower-case hyphenated form whatever
 * the input looked like. ScopedRandomSource swaps the source for the length of a scope, which lets
 * the tests fix the random bytes or make them fail.
 */
#include "common/uuid.h"

#include <set>

#include <gtest/gtest.h>

#include "common/random.h"

namespace corvanta {
namespace {

constexpr std::string_view kCanonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";

TEST(Uuid, ParsesTheFourFormsInEitherCase) {
  // The four forms are hyphenated, 32 bare digits, hyphenated in braces, and hyphenated after
  // urn:uuid:. Upper and lower case may be mixed.
  const std::string_view accepted[] = {
      "67e55044-10b1-426f-9247-bb680e5fe0c8",
      "67E55044-10B1-426F-9247-BB680E5FE0C8",
      "67e55044-10B1-426f-9247-Bb680e5fE0c8",
      "67e5504410b1426f9247bb680e5fe0c8",
      "67E5504410B1426F9247BB680E5FE0C8",
      "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
      "{67E55044-10B1-426F-9247-BB680E5FE0C8}",
      "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
      "urn:uuid:67E55044-10B1-426F-9247-BB680E5FE0C8",
  };
  for (auto text : accepted) {
    auto uuid = parse_uuid(text);
    ASSERT_TRUE(uuid.has_value()) << text;
    EXPECT_EQ(uuid->to_string(), kCanonical) << text;
  }
}

TEST(Uuid, RefusesEverythingElse) {
  // Several entries have the right length and fail only on a misplaced hyphen or a foreign
  // character. Braces and the urn prefix are accepted around the hyphenated form only, and not
  // combined. The last entry has an explicit length of 36, so that its trailing NUL is part of the
  // text and doesn't end it.
  const std::string_view refused[] = {
      "",
      "67e55044-10b1-426f-9247-bb680e5fe0c8 ",
      " 67e55044-10b1-426f-9247-bb680e5fe0c8",
      "67e55044-10b1-426f-9247-bb680e5fe0c",
      "67e55044-10b1-426f-9247-bb680e5fe0c88",
      "67e55044-10b1-426f-9247-bb680e5fe0cg",
      "67e5504-410b1-426f-9247-bb680e5fe0c8",
      "67e55044-10b1-426f-9247bb680e5fe0c8-",
      "67e55044_10b1_426f_9247_bb680e5fe0c8",
      "+7e55044-10b1-426f-9247-bb680e5fe0c8",
      "67e5504410b1426f9247bb680e5fe0c",
      "{67e5504410b1426f9247bb680e5fe0c8}",
      "{67e55044-10b1-426f-9247-bb680e5fe0c8",
      "(67e55044-10b1-426f-9247-bb680e5fe0c8)",
      "urn:uuid:67e5504410b1426f9247bb680e5fe0c8",
      "urn:uuid:{67e55044-10b1-426f-9247-bb680e5fe0c8}",
      "{urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8}",
      "uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
      std::string_view("67e55044-10b1-426f-9247-bb680e5fe0c\0", 36),
  };
  for (auto text : refused) {
    EXPECT_FALSE(parse_uuid(text).has_value()) << text;
  }
}

TEST(Uuid, V4HasVersionAndVariantBits) {
  std::set<Uuid> seen;
  for (int i = 0; i < 64; ++i) {
    auto uuid = random_uuid_v4();
    ASSERT_TRUE(uuid.has_value());
    EXPECT_EQ(uuid->version(), 4);
    // The top two bits of byte 8 must be 10, which leaves 8, 9, a or b as the first digit of the
    // fourth group.
    EXPECT_EQ(uuid->bytes[8] & 0xc0, 0x80);
    EXPECT_EQ(parse_uuid(uuid->to_string()), uuid);
    seen.insert(*uuid);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(Uuid, V4SetsBitsOverAnyRandomness) {
  // All-zero and all-one input show that the fixed bits are both set and cleared: byte 6 becomes
  // 0x40 or 0x4f, and byte 8 becomes 0x80 or 0xbf.
  for (std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xff}}) {
    ScopedRandomSource source([fill](std::span<std::uint8_t> out) {
      std::fill(out.begin(), out.end(), fill);
      return true;
    });
    auto uuid = random_uuid_v4();
    ASSERT_TRUE(uuid.has_value());
    EXPECT_EQ(uuid->to_string(), fill == 0 ? "00000000-0000-4000-8000-000000000000"
                                           : "ffffffff-ffff-4fff-bfff-ffffffffffff");
  }
}

TEST(Uuid, V4ReportsFailedRandomness) {
  ScopedRandomSource source([](std::span<std::uint8_t>) { return false; });
  EXPECT_FALSE(random_uuid_v4().has_value());
}

TEST(Random, FailureNeverLeavesPartialData) {
  ScopedRandomSource source([](std::span<std::uint8_t> out) {
    // Writes four of the eight bytes before failing, so the zeros expected below show that none of
    // them reach the caller.
    std::fill(out.begin(), out.begin() + out.size() / 2, 0xaa);
    return false;
  });
  std::array<std::uint8_t, 8> out{};
  EXPECT_FALSE(fill_random(out));
  EXPECT_EQ(out, (std::array<std::uint8_t, 8>{}));
}

TEST(Random, ScopedSourcesNestAndRestore) {
  std::array<std::uint8_t, 4> out{};
  {
    ScopedRandomSource outer([](std::span<std::uint8_t>) { return false; });
    {
      ScopedRandomSource inner([](std::span<std::uint8_t> out) {
        std::fill(out.begin(), out.end(), 7);
        return true;
      });
      ASSERT_TRUE(fill_random(out));
      EXPECT_EQ(out[0], 7);
    }
    // The inner source is gone, so the failing outer one is in force again.
    EXPECT_FALSE(fill_random(out));
  }
  std::array<std::uint8_t, 64> large{};
  EXPECT_TRUE(fill_random(large));
  // Both overrides have ended. Real random data would leave all 64 bytes zero with a chance of
  // only 1 in 2^512.
  EXPECT_NE(large, (std::array<std::uint8_t, 64>{}));
}

}  // namespace
}  // namespace corvanta
