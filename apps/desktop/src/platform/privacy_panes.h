#pragma once

#include <functional>

namespace corvanta::platform {

enum class PrivacyDevice { bluetooth, microphone };

// Opens the desktop's settings pane that grants the device to applications.
class PrivacyPanes {
 public:
  virtual ~PrivacyPanes() = default;

  // Starts from the calling thread; `done` runs once on that thread (possibly before `open` returns)
  // with false when the desktop has no such pane or it could not be opened.
  virtual void open(PrivacyDevice device, std::function<void(bool opened)> done) = 0;
};

}  // namespace corvanta::platform
