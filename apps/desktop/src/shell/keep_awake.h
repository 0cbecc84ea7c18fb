#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "common/result.h"
#include "platform/keep_awake.h"

namespace corvanta::shell {

// The one keep-awake slot of the process: free, or held as the two power assertions of a ride.
// Owned by the main thread and used only there. Requests are applied one after the other in the
// order they arrive, even while the system is still answering an earlier one.
class KeepAwake : public std::enable_shared_from_this<KeepAwake> {
 public:
  static std::shared_ptr<KeepAwake> make(std::shared_ptr<platform::PowerAssertions> assertions);

  // active = true holds the slot (nothing to do when held); a refusal leaves nothing held and answers
  // "busy". active = false releases what is held. `done` runs on the main thread.
  void request(bool active, std::function<void(Status<>)> done);
  bool held() const noexcept { return held_.has_value(); }

 private:
  struct Pending {
    bool active;
    std::function<void(Status<>)> done;
  };

  explicit KeepAwake(std::shared_ptr<platform::PowerAssertions> assertions);
  void run_next();
  void finish(Status<> outcome);
  void acquire();

  std::shared_ptr<platform::PowerAssertions> assertions_;
  std::optional<std::pair<platform::PowerAssertionId, platform::PowerAssertionId>> held_;
  std::deque<Pending> queue_;
  bool running_ = false;
};

}  // namespace corvanta::shell
