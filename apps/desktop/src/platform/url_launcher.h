#pragma once

#include <functional>
#include <string>

namespace corvanta::platform {

// Hands a URL to the desktop's default handler for its scheme (the system browser for https).
// Never goes through a shell.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;

  // Starts the launch from the calling thread; `done` runs once on that thread's default
  // GMainContext with true when the handler was started, false when no handler exists or it failed.
  virtual void open(const std::string& url, std::function<void(bool launched)> done) = 0;
};

}  // namespace corvanta::platform
