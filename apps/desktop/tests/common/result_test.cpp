/*
 * Checks that a result keeps success and failure apart even when both hold the same type, where
 * Err marks the failure, and that CommandError is the error type when none is named.
 */
#include "common/result.h"

#include <string>

#include <gtest/gtest.h>

namespace corvanta {
namespace {

TEST(Result, SameValueAndErrorTypeKeepsThemApart) {
  Result<std::string, std::string> value = std::string("text");
  Result<std::string, std::string> error = Err{std::string("reason")};
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, "text");
  ASSERT_FALSE(error.ok());
  EXPECT_EQ(error.error(), "reason");
}

TEST(Result, CommandErrorIsTheDefaultError) {
  Result<int> value = 3;
  Result<int> error = CommandError::busy;
  EXPECT_EQ(*value, 3);
  EXPECT_EQ(error.error(), CommandError::busy);
  EXPECT_TRUE(ok_status().ok());
}

}  // namespace
}  // namespace corvanta
