#pragma once

#include <string>
#include <string_view>

#include "common/resolver.h"
#include "common/runtime.h"
#include "main/args.h"
#include "main/states.h"

namespace corvanta::app {

// Maps the 22 command names to their bodies. Sync commands are decoded and run at once on the
// calling (main) thread; task commands are started on the runtime's worker context, which decodes
// and runs them.
class Dispatcher {
 public:
  Dispatcher(const States& states, Runtime& runtime, ChannelFactory channels)
      : states_(states), runtime_(runtime), channels_(std::move(channels)) {}

  // True when the name is one of the 22: the call was taken and `resolver` moved from. False for any
  // other name: `resolver` is left to the caller, which rejects with "Command NAME not found".
  bool invoke(std::string_view name, Payload payload, const std::string& window, Resolver& resolver);

 private:
  const States& states_;
  Runtime& runtime_;
  ChannelFactory channels_;
};

// The PrivacyDevice record: "bluetooth" or "microphone", or an object with one of them as its only
// key and null as its value. Decodes to the name.
Result<Json, std::string> decode_privacy_device(const Json& value);

}  // namespace corvanta::app
