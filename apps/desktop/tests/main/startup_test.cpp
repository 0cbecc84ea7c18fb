/*
 * Checks the helper that builds the application context on a thread of its own. The builder
 * measures that thread from within, and the failure test first makes the builder throw and then
 * makes the thread impossible to create. Both failures come back as an empty context with a
 * message and exit code, not as an exception.
 */
#include <pthread.h>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "main/startup.h"

namespace corvanta {
namespace {

TEST(ContextThread, BuildsOnANamedThreadWithAnEightMebibyteStack) {
  // Set on the builder thread and read here afterwards, which works because the helper returns
  // only when the build is over.
  std::size_t stack = 0;
  std::string name;
  app::ContextBuild built = app::build_context_on_thread([&] {
    pthread_attr_t attr;
    // Reads the attributes of the running thread; a freshly initialised attribute object would
    // give only the defaults.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    return context::build_app_context();
  });
  ASSERT_TRUE(built.context.has_value());
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_EQ(name, "corvanta-ctx");
  EXPECT_EQ(built.context->identity.product_name, "Corvanta");
}

TEST(ContextThread, FailuresCarryTheirMessagesAndExitCodes) {
  // The exception's own text, "broken", does not reach the message, which is fixed.
  app::ContextBuild panicked =
      app::build_context_on_thread([]() -> context::AppContext { throw std::runtime_error("broken"); });
  EXPECT_FALSE(panicked.context.has_value());
  EXPECT_EQ(panicked.exit_code, 101);
  EXPECT_EQ(panicked.message, "the generated application context panicked during creation");

  // Asks for 2^46 bytes, or 64 TiB, so creating the thread fails. The message says 8MiB all the
  // same: its text does not follow the size passed in.
  app::ContextBuild unspawnable = app::build_context_on_thread([] { return context::build_app_context(); },
                                                               std::size_t{1} << 46);
  EXPECT_FALSE(unspawnable.context.has_value());
  EXPECT_EQ(unspawnable.message, "unable to create thread with 8MiB stack");
  EXPECT_NE(unspawnable.exit_code, 0);
}

}  // namespace
}  // namespace corvanta
