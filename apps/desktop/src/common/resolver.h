#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "common/command_error.h"
#include "common/json.h"
#include "common/result.h"

namespace corvanta {

// Answers one command call exactly once. Move-only; thread-safe to use from the task that owns it:
// when several threads answer at once, exactly one answer reaches the sink and the others are
// dropped. A resolver destroyed without answering rejects with its fallback kind (the owning area's
// kind), so a task that throws or forgets still answers. A moved-from resolver answers nothing.
class Resolver {
 public:
  // ok = true: `text` is the reply's JSON text; ok = false: `text` is the JSON text of the rejection
  // value, always a JSON string ("\"busy\"" or the framework's "invalid args ..." text).
  using Sink = std::function<void(bool ok, std::string text)>;

  Resolver(Sink sink, CommandError fallback);
  Resolver(Resolver&&) noexcept;
  Resolver& operator=(Resolver&&) noexcept;
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;
  ~Resolver();

  void resolve(const Json& reply);
  void resolve(const OrderedJson& reply);
  void reject(CommandError error);           // sends the kind's JSON string, e.g. "\"busy\""
  void reject_text(const std::string& text);  // framework texts ("invalid args ...")
  void answer(const Result<Json>& result);
  void set_fallback(CommandError fallback) noexcept;
  bool answered() const noexcept;

 private:
  void deliver(bool ok, std::string text);
  Sink sink_;
  std::atomic<CommandError> fallback_;
  std::atomic<bool> answered_{false};
};

}  // namespace corvanta
