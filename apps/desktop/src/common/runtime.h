#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <glib.h>

namespace corvanta {

// Runs `fn` on the thread that iterates `context` (posted, never inline). Safe from any thread.
// Calls posted to one context run in the order they were posted. An exception escaping `fn` is
// dropped; `fn` is destroyed after it ran, or unrun when the context is destroyed first.
void invoke_on(GMainContext* context, std::function<void()> fn);

// Runs `fn` once on `context` after `delay` (a delay of zero or less posts it as `invoke_on` does).
// Nothing cancels it; use Timer for a call that may be called off.
void invoke_after(GMainContext* context, std::chrono::milliseconds delay, std::function<void()> fn);

// The async runtime of the host: one worker thread iterating its own GMainContext (command tasks,
// network, Bluetooth, keychain) and a pool for blocking work (SQLite, file reads).
class Runtime {
 public:
  static std::unique_ptr<Runtime> start();
  // Finishes the queued blocking work, then runs the tasks already posted, stops the worker and
  // waits for it; work spawned meanwhile and pending timers are dropped unrun. Never call it from
  // the worker or a pool thread.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  GMainContext* context() const noexcept;
  // Posts a task to the worker context.
  void spawn(std::function<void()> task);
  // Runs work on the blocking pool; `then` (optional) is posted back to the worker context. When
  // `work` throws, `then` is destroyed unrun, so a resolver it holds answers its fallback.
  void spawn_blocking(std::function<void()> work, std::function<void()> then = {});

 private:
  Runtime();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Calls `fn` once on `context` after `delay`. Destroying or cancelling the handle before it fires
// prevents the call; `cancel` is safe from any thread and from inside `fn`.
class Timer {
 public:
  Timer() = default;
  static Timer start(GMainContext* context, std::chrono::milliseconds delay, std::function<void()> fn);
  Timer(Timer&&) noexcept;
  Timer& operator=(Timer&&) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer();
  void cancel() noexcept;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace corvanta
