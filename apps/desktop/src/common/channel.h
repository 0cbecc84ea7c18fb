#pragma once

#include <memory>

#include "common/json.h"

namespace corvanta {

// An ordered stream of JSON messages from a native owner to the web view, created by the web
// application for one call. Thread-safe: messages are delivered in the order `send` was called.
// Objects built for channels are `Json` (sorted keys). Sending after the page is gone is a no-op.
class Channel {
 public:
  virtual ~Channel() = default;
  virtual void send(const Json& message) = 0;
};

using ChannelPtr = std::shared_ptr<Channel>;

}  // namespace corvanta
