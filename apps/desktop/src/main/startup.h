#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "context/context.h"

namespace corvanta::app {

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// The outcome of building the application context on its own thread.
struct ContextBuild {
  std::optional<context::AppContext> context;
  int exit_code = 0;    // set when `context` is empty
  std::string message;  // the start-up failure, written to standard error
};

// Runs `build` on a thread named "corvanta-ctx" with a stack of `stack_bytes` and joins it.
ContextBuild build_context_on_thread(std::function<context::AppContext()> build,
                                     std::size_t stack_bytes = kContextStackBytes);

}  // namespace corvanta::app
