/*
 * Ties the kinds numbered 0 to 6 to their names in both directions, so reordering the enum fails
 * here; parsing is case-sensitive and gives nullopt for text it does not know.
 */
#include "common/command_error.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

TEST(CommandError, NamesRoundTripInKindOrder) {
  const char* names[] = {"invalid", "storage", "credential", "network", "ble", "cancelled", "busy"};
  for (int i = 0; i < 7; ++i) {
    auto kind = static_cast<CommandError>(i);
    EXPECT_EQ(error_name(kind), names[i]);
    EXPECT_EQ(error_json(kind), std::string("\"") + names[i] + "\"");
    EXPECT_EQ(parse_error_name(names[i]), kind);
  }
  EXPECT_EQ(parse_error_name("Busy"), std::nullopt);
  EXPECT_EQ(parse_error_name(""), std::nullopt);
}

}  // namespace
}  // namespace corvanta
