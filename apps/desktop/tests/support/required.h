#pragma once

#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>

namespace corvanta::testing {

// True in the CI run (CORVANTA_CI=1, set by tools/test-all), where every real component a test
// needs (display, keyring, test PKI) must be present.
inline bool under_ci() {
  const char* value = std::getenv("CORVANTA_CI");
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace corvanta::testing

// Ends the current test because a real component is missing: a failure under CI, elsewhere a skip
// that says why. Usable in SetUp and in test bodies.
#define CORVANTA_REQUIRE_COMPONENT(missing)                                              \
  do {                                                                                   \
    if (::corvanta::testing::under_ci()) GTEST_FAIL() << (missing) << " (required under CI)"; \
    GTEST_SKIP() << (missing);                                                           \
  } while (0)
