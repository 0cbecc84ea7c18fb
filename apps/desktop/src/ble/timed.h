#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <gio/gio.h>

#include "common/result.h"
#include "common/time_limit.h"
#include "platform/ble_central.h"

namespace corvanta::ble {

// Runs one library call under a time limit. `done` gets the call's value, or "ble" for a library
// error or an expired limit; it runs exactly once, on `context`. A value that arrives after the limit
// is handed to `late` (to undo what it produced) instead.
template <class T>
void with_timeout(GMainContext* context, std::chrono::milliseconds limit,
                  std::function<void(GCancellable*, platform::BleCallback<T>)> call,
                  std::function<void(Result<T>)> done, std::function<void(T&)> late = {}) {
  auto answer = std::make_shared<std::function<void(Result<T>)>>(std::move(done));
  auto deadline = TimeLimit::start(context, limit, [answer] { (*answer)(CommandError::ble); });
  call(deadline->cancellable(), [deadline, answer, late = std::move(late)](Result<T, platform::BleError> result) {
    if (!deadline->complete()) {
      if (result.ok() && late) late(result.value());
      return;
    }
    if (!result.ok()) {
      (*answer)(CommandError::ble);
      return;
    }
    (*answer)(std::move(result).value());
  });
}

// Like `with_timeout`, for callers that need the library's error kind.
template <class T>
void with_limit(GMainContext* context, std::chrono::milliseconds limit,
                std::function<void(GCancellable*, platform::BleCallback<T>)> call,
                std::function<void(std::optional<Result<T, platform::BleError>>)> done) {
  auto answer = std::make_shared<std::function<void(std::optional<Result<T, platform::BleError>>)>>(std::move(done));
  auto deadline = TimeLimit::start(context, limit, [answer] { (*answer)(std::nullopt); });
  call(deadline->cancellable(), [deadline, answer](Result<T, platform::BleError> result) {
    if (!deadline->complete()) return;
    (*answer)(std::move(result));
  });
}

}  // namespace corvanta::ble
