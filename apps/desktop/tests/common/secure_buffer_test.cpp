/*
 * Checks the containers that hold secrets: wiping a range, growing a byte buffer, and copying or
 * moving byte buffers and strings. The moves are tested from both ends, since the source has to be
 * empty afterwards and not just in an unspecified state, as the standard allows for ordinary
 * strings.
 */
#include "common/secure_buffer.h"

#include <gtest/gtest.h>

#include "common/bytes.h"

namespace corvanta {
namespace {

TEST(Wipe, ZeroesTheRange) {
  std::array<std::uint8_t, 6> bytes{1, 2, 3, 4, 5, 6};
  // Starts at index 1 and covers four bytes, so the 1 and the 6 at the ends show that nothing
  // outside the range is touched.
  wipe(bytes.data() + 1, 4);
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 6>{1, 0, 0, 0, 0, 6}));
  wipe(nullptr, 0);
  std::string text = "secret";
  wipe(text);
  EXPECT_TRUE(text.empty());
}

TEST(SecureBytes, GrowsKeepingContent) {
  SecureBytes bytes;
  Bytes expected;
  for (int i = 0; i < 100; ++i) {
    const std::uint8_t chunk[3] = {static_cast<std::uint8_t>(i), 0xaa, 0x55};
    // A hundred chunks of three bytes make 300, enough to force reallocation, and the varying
    // first byte would expose lost or reordered content.
    bytes.append(chunk);
    expected.insert(expected.end(), std::begin(chunk), std::end(chunk));
  }
  EXPECT_EQ(Bytes(bytes.span().begin(), bytes.span().end()), expected);
  bytes.clear();
  EXPECT_TRUE(bytes.empty());
}

TEST(SecureBytes, CopiesAndMoves) {
  const Bytes source{1, 2, 3};
  SecureBytes original(source);
  SecureBytes copy(original);
  SecureBytes assigned(5);
  assigned = original;
  EXPECT_EQ(Bytes(assigned.span().begin(), assigned.span().end()), source);
  SecureBytes moved(std::move(original));
  EXPECT_TRUE(original.empty());  // NOLINT(bugprone-use-after-move)
  // Begins with one byte, so the move assignment has to replace existing content.
  SecureBytes target(std::span<const std::uint8_t>(source.data(), 1));
  target = std::move(copy);
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(Bytes(target.span().begin(), target.span().end()), source);
  EXPECT_EQ(Bytes(moved.span().begin(), moved.span().end()), source);
  EXPECT_EQ(SecureBytes(4).size(), 4u);
}

TEST(SecureString, TakesAndLeavesNothingBehind) {
  std::string plain = "token-value";
  SecureString taken(std::move(plain));
  EXPECT_TRUE(plain.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(taken.view(), "token-value");

  SecureString copy(taken);
  EXPECT_EQ(copy, taken);
  SecureString moved(std::move(taken));
  EXPECT_TRUE(taken.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(moved.view(), "token-value");

  SecureString assigned("short");
  assigned = std::move(moved);
  EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_STREQ(assigned.c_str(), "token-value");
  // The viewed string is a temporary that lives only until the end of this statement.
  assigned = SecureString(std::string_view(std::string(100, 'x')));
  EXPECT_EQ(assigned.size(), 100u);
  assigned.clear();
  EXPECT_TRUE(assigned.empty());
}

}  // namespace
}  // namespace corvanta
