/*
 * Opens, replaces and closes the owner session and hands other operations to it. Both commands
 * first take the state's async mutex, which guards the current session. Opening and closing keep
 * the lock across their asynchronous steps, so no other command sees a half-made change, whereas
 * ordinary operations give it back before they run. Lock and resolver sit in shared pointers
 * because the callbacks that carry them are copied.
 */
#include "ble/commands.h"

#include "ble/events.h"
#include "ble/operations.h"
#include "ble/state.h"
#include "ble/timed.h"

namespace corvanta::ble {
namespace {

using SharedLock = std::shared_ptr<AsyncMutex::Lock>;
using SharedResolver = std::shared_ptr<Resolver>;
using Adapters = std::vector<platform::AdapterPtr>;
using EventStream = std::shared_ptr<platform::AdapterEventStream>;

// Yields a session even when Bluetooth cannot be used; the status text tells the cases apart. Only
// the first adapter is taken.
void open_session(const std::shared_ptr<BleState>& state, Uuid owner, ChannelPtr events,
                  std::function<void(SessionPtr)> done) {
  auto central = state->central;
  if (!central) {
    return done(std::make_shared<OwnerSession>(owner, "unsupported", events, nullptr, state->context, state->limits,
                                                 state->live));
  }
  with_limit<Adapters>(
      state->context, state->limits.open_adapter,
      [central](GCancellable* c, platform::BleCallback<Adapters> cb) { central->adapters(c, std::move(cb)); },
      [state, owner, events, done](std::optional<Result<Adapters, platform::BleError>> opened) {
        platform::AdapterPtr adapter;
        std::string_view status = "unsupported";
        // No result, an empty list and errors other than permission_denied all leave "unsupported"
        // with no adapter.
        if (opened && opened->ok() && !opened->value().empty()) {
          adapter = opened->value().front();
          status = "unknown";
        } else if (opened && !opened->ok() && opened->error().kind == platform::BleErrorKind::permission_denied) {
          status = "unauthorized";
        }
        auto session = std::make_shared<OwnerSession>(owner, status, events, adapter, state->context, state->limits,
                                                       state->live);
        if (!adapter) return done(session);
        with_timeout<EventStream>(
            state->context, state->limits.event_stream,
            [adapter](GCancellable* c, platform::BleCallback<EventStream> cb) { adapter->events(c, std::move(cb)); },
            [session, done](Result<EventStream> stream) {
              // A failed or late event stream does not fail the opening; the session then simply
              // has no event task. The task gets the session as a weak pointer, so the two do not
              // keep each other alive.
              if (stream) {
                auto task = start_event_task(std::move(stream).value(), session);
                if (auto registry = session->links.lock()) (*registry)->event_task = std::move(task);
              }
              done(session);
            });
      });
}

// Ends the live session's ownership; the caller closes the session it hands back.
SessionPtr take_session(BleState& state) {
  state.live->set(nullptr);
  return std::exchange(state.session, nullptr);
}

}  // namespace

void ble_open(Ble& ble, Uuid owner, ChannelPtr events, Resolver resolver) {
  auto state = ble.state();
  auto answer = std::make_shared<Resolver>(std::move(resolver));
  state->mutex.acquire([state, owner, events, answer](AsyncMutex::Lock lock) {
    auto held = std::make_shared<AsyncMutex::Lock>(std::move(lock));
    auto open = [state, owner, events, answer, held] {
      open_session(state, owner, events, [state, answer, held](SessionPtr session) {
        // The session is in place before the lock is released, so the next command in the queue
        // finds it.
        state->session = std::move(session);
        state->live->set(state->session);
        held->release();
        answer->resolve(Json(nullptr));
      });
    };
    if (!state->session) return open();
    // The old session is closed completely before the new one starts opening, all under the same
    // lock.
    close_session(take_session(*state), open);
  });
}

// A caller that does not own the current session gets "cancelled", as does one that comes when no
// session is open.
void ble_operation(Ble& ble, Uuid owner, Operation operation, Resolver resolver) {
  auto state = ble.state();
  auto answer = std::make_shared<Resolver>(std::move(resolver));
  auto request = std::make_shared<Operation>(std::move(operation));
  state->mutex.acquire([state, owner, request, answer](AsyncMutex::Lock lock) {
    if (!state->session || state->session->owner != owner) {
      lock.release();
      return answer->reject(CommandError::cancelled);
    }
    if (std::holds_alternative<op::Close>(*request)) {
      auto held = std::make_shared<AsyncMutex::Lock>(std::move(lock));
      close_session(take_session(*state), [held, answer] {
        held->release();
        answer->resolve(Json(nullptr));
      });
      return;
    }
    // The copied pointer keeps the session alive after the lock is gone. A slow operation
    // therefore does not hold up a close or a new opening, but the session may be closed while the
    // operation is still running.
    auto session = state->session;
    lock.release();
    run_operation(session, std::move(*request), [answer](Result<Json> result) { answer->answer(result); });
  });
}

}  // namespace corvanta::ble
