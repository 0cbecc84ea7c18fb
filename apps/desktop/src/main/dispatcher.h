#pragma once

#include <string>
#include <string_view>

#include "common/resolver.h"
#include "common/runtime.h"
#include "main/args.h"
#include "main/states.h"
#include "platform/window_ref.h"
#include "shell/commands.h"

namespace corvanta::app {

// Maps the 22 command names to their bodies. Sync commands are decoded and run at once on the
// calling (main) thread; task commands are started on the runtime's worker context, which decodes
// and runs them.
class Dispatcher {
 public:
  Dispatcher(const States& states, const shell::Desktop& desktop, Runtime& runtime, ChannelFactory channels)
      : states_(states), desktop_(desktop), runtime_(runtime), channels_(std::move(channels)) {}

  // True when the name is one of the 22: the call was taken and `resolver` moved from. False for any
  // other name: `resolver` is left to the caller, which rejects with "Command NAME not found".
  bool invoke(std::string_view name, Payload payload, const platform::WindowRef& window, Resolver& resolver);

 private:
  const States& states_;
  const shell::Desktop& desktop_;
  Runtime& runtime_;
  ChannelFactory channels_;
};

}  // namespace corvanta::app
