#pragma once

#include <chrono>
#include <future>

#include <glib.h>

namespace corvanta::testing {

// Bounds every wait in these tests; reaching it means the awaited call never happened.
inline constexpr std::chrono::seconds kPatience{20};

template <class T>
bool arrives(std::future<T>& future) {
  return future.wait_for(kPatience) == std::future_status::ready;
}

// Iterates `context` on this thread until `done()` holds or the patience runs out.
template <class Done>
bool iterate_until(GMainContext* context, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(context, FALSE);
    if (!done()) g_usleep(1000);
  }
  return true;
}

}  // namespace corvanta::testing
