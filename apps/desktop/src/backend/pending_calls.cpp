/*
 * Lets a call be ended by id while its work is running, and makes sure it is answered once. The
 * table maps each id to a signal; cancelling takes the entry out and fires the signal, which stops
 * the I/O at once and queues a handler on the call's context. There the handler and the work's own
 * completion both lead to the same settle step, and the first to arrive gives the answer.
 */
#include "backend/pending_calls.h"

#include <atomic>
#include <mutex>

#include "common/runtime.h"

namespace corvanta::backend {

// Held apart from the signal so that a handler already queued by fire() has valid state to look at
// even if the signal has been destroyed since.
struct CancelSignal::Shared {
  GMainContext* context;
  std::atomic<bool> fired{false};
  std::mutex mutex;
  std::function<void()> on_cancel;  // cleared when the signal's owner is gone
};

CancelSignal::CancelSignal(GMainContext* context, std::function<void()> on_cancel)
    : shared_(std::make_shared<Shared>()), cancellable_(g_cancellable_new()) {
  shared_->context = context;
  shared_->on_cancel = std::move(on_cancel);
}

CancelSignal::~CancelSignal() {
  {
    std::lock_guard<std::mutex> hold(shared_->mutex);
    shared_->on_cancel = nullptr;
  }
  g_object_unref(cancellable_);
}

void CancelSignal::fire() {
  // The exchange lets only the first caller through, so repeated or concurrent firing queues one
  // handler.
  if (shared_->fired.exchange(true)) return;
  g_cancellable_cancel(cancellable_);
  invoke_on(shared_->context, [shared = shared_] {
    std::function<void()> handler;
    {
      std::lock_guard<std::mutex> hold(shared->mutex);
      // Taken out under the mutex but called after it is released. The handler can drop the last
      // reference to the signal, whose destructor locks this same mutex and would deadlock.
      handler = std::move(shared->on_cancel);
    }
    if (handler) handler();
  });
}

bool CancelSignal::fired() const { return shared_->fired.load(); }

Result<PendingCalls::Registration> PendingCalls::add(const Uuid& id, std::shared_ptr<CancelSignal> signal) {
  auto table = table_.lock();
  if (!table) return CommandError::busy;
  if ((*table)->entries.size() >= MAX_PENDING_CALLS || (*table)->entries.contains(id)) return CommandError::busy;
  const std::uint64_t generation = (*table)->next_generation++;
  (*table)->entries.emplace(id, Entry{generation, std::move(signal)});
  return Registration{id, generation};
}

Status<> PendingCalls::remove(const Registration& registration) {
  // Outlives the lock scope below, so a signal freed here is destroyed with the table unlocked.
  std::shared_ptr<CancelSignal> released;
  {
    auto table = table_.lock();
    if (!table) return CommandError::busy;
    auto found = (*table)->entries.find(registration.id);
    // If a call with generation 1 is cancelled and its id is registered again as generation 2, the
    // late removal by the first call finds 2 and leaves the entry alone.
    if (found != (*table)->entries.end() && found->second.generation == registration.generation) {
      released = std::move(found->second.signal);
      (*table)->entries.erase(found);
    }
  }
  return ok_status();
}

Result<bool> PendingCalls::cancel(const Uuid& id) {
  std::shared_ptr<CancelSignal> signal;
  {
    auto table = table_.lock();
    if (!table) return CommandError::busy;
    auto found = (*table)->entries.find(id);
    if (found == (*table)->entries.end()) return false;
    signal = std::move(found->second.signal);
    (*table)->entries.erase(found);
  }
  // Fired with the table unlocked, because the handler goes on to settle the call, which locks the
  // table again in remove().
  signal->fire();
  return true;
}

}  // namespace corvanta::backend

namespace corvanta::backend {
namespace {

struct Race {
  PendingCalls* pending = nullptr;
  PendingCalls::Registration registration;
  std::shared_ptr<CancelSignal> signal;
  std::function<void(Result<Json>)> answer;
  bool done = false;

  // Needs no lock for its flag, since both callers run on the call's context. An entry that
  // cancel() has already taken out still counts as removed, so only a broken lock turns the result
  // into busy.
  void settle(Result<Json> result) {
    if (done) return;
    done = true;
    if (signal->fired()) result = CommandError::cancelled;
    if (!pending->remove(registration)) result = CommandError::busy;
    // The race owns the signal and the signal's handler owns the race. Dropping the signal breaks
    // that cycle, which would otherwise keep both alive.
    signal.reset();
    auto callback = std::move(answer);
    callback(std::move(result));
  }
};

}  // namespace

void run_cancellable(PendingCalls& pending, GMainContext* context, const Uuid& id, CallWork work,
                     std::function<void(Result<Json>)> answer) {
  auto race = std::make_shared<Race>();
  race->pending = &pending;
  race->answer = std::move(answer);
  race->signal = std::make_shared<CancelSignal>(context, [race] { race->settle(CommandError::cancelled); });
  auto registration = pending.add(id, race->signal);
  if (!registration) {
    // The same ownership cycle has to be broken here, as settle() will not run. The answer is
    // given before this function returns.
    race->signal.reset();
    auto callback = std::move(race->answer);
    return callback(registration.error());
  }
  race->registration = *registration;
  GCancellable* cancellable = race->signal->cancellable();
  work(cancellable, [race](Result<Json> result) { race->settle(std::move(result)); });
}

}  // namespace corvanta::backend
