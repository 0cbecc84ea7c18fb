#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace corvanta::platform {

// The two power assertions of a ride: no idle display sleep, no idle system sleep. Sleep that the
// user or the system asks for explicitly stays possible.
enum class PowerAssertion { prevent_idle_display_sleep, prevent_idle_system_sleep };

struct PowerAssertionRequest {
  std::string reason;       // shown by the desktop
  std::string application;  // the application's name
  std::string app_id;       // its reverse-domain name
};

using PowerAssertionId = std::uint64_t;

// Creates and releases power assertions. Called on the main thread only; `done` runs once on the main
// thread (possibly before `create` returns) with the new assertion's id, or nullopt when refused.
class PowerAssertions {
 public:
  virtual ~PowerAssertions() = default;
  virtual void create(PowerAssertion kind, const PowerAssertionRequest& request,
                      std::function<void(std::optional<PowerAssertionId>)> done) = 0;
  virtual void release(PowerAssertionId id) = 0;
};

}  // namespace corvanta::platform
