#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <gio/gio.h>

#include "common/json.h"
#include "common/poison_lock.h"
#include "common/result.h"
#include "common/uuid.h"

namespace corvanta::backend {

inline constexpr std::size_t MAX_PENDING_CALLS = 64;

// The cancel signal of one pending call. Firing is thread-safe; the call's own handler runs once on
// the call's context and its cancellable is cancelled at once, which drops the work in flight.
class CancelSignal {
 public:
  CancelSignal(GMainContext* context, std::function<void()> on_cancel);
  ~CancelSignal();
  CancelSignal(const CancelSignal&) = delete;
  CancelSignal& operator=(const CancelSignal&) = delete;

  void fire();
  bool fired() const;
  GCancellable* cancellable() const noexcept { return cancellable_; }

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  GCancellable* cancellable_;
};

// The calls that `cancel_call` can end, by id. Each entry carries the generation of the
// registration that made it, so a finished call never removes a newer entry of the same id.
class PendingCalls {
 public:
  struct Registration {
    Uuid id;
    std::uint64_t generation = 0;
  };

  // "busy" when the table is full, the id is pending or the lock is broken.
  Result<Registration> add(const Uuid& id, std::shared_ptr<CancelSignal> signal);
  // Removes the entry only if it is still this registration's; "busy" when the lock is broken.
  Status<> remove(const Registration& registration);
  // Removes the entry of `id` and fires its signal; false when nothing was pending.
  Result<bool> cancel(const Uuid& id);

 private:
  struct Entry {
    std::uint64_t generation;
    std::shared_ptr<CancelSignal> signal;
  };
  struct Table {
    std::map<Uuid, Entry> entries;
    std::uint64_t next_generation = 1;
  };
  PoisonableMutex<Table> table_;
};

// The work of one cancellable call: it gets a cancellable to pass to I/O and a completion to call
// once on `context`.
using CallWork = std::function<void(GCancellable*, std::function<void(Result<Json>)>)>;

// Registers `id` ("busy" when that fails), runs `work` raced against the id's cancel signal
// ("cancelled" wins whenever it has fired), removes the registration ("busy" when the lock is
// broken) and answers once on `context`.
void run_cancellable(PendingCalls& pending, GMainContext* context, const Uuid& id, CallWork work,
                     std::function<void(Result<Json>)> answer);

}  // namespace corvanta::backend
