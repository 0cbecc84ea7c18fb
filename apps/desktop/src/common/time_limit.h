#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include <gio/gio.h>

namespace corvanta {

// Races one operation against a deadline so that a library call which ignores cancellation can never
// hold a command past its limit. Exactly one side wins:
//   - the deadline: `on_expired` runs on `context` and the cancellable is cancelled;
//   - the operation: its completion calls `complete()`, which answers true.
// A completion that arrives after expiry gets false from `complete()` and must clean up what it
// produced (e.g. disconnect a late connection) without answering.
class TimeLimit : public std::enable_shared_from_this<TimeLimit> {
 public:
  static std::shared_ptr<TimeLimit> start(GMainContext* context, std::chrono::milliseconds limit,
                                          std::function<void()> on_expired);
  ~TimeLimit();
  TimeLimit(const TimeLimit&) = delete;
  TimeLimit& operator=(const TimeLimit&) = delete;

  // Claims the completion. True: the deadline had not passed and the caller answers. Thread-safe.
  [[nodiscard]] bool complete() noexcept;
  bool expired() const noexcept;
  // Cancelled when the deadline passes; pass it to GIO calls.
  GCancellable* cancellable() const noexcept;

 private:
  TimeLimit();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvanta
