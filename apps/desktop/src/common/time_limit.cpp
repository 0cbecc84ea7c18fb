#include "common/time_limit.h"

#include "common/runtime.h"

namespace corvanta {
namespace {

enum Outcome : int { pending = 0, completed = 1, expired_ = 2 };

}  // namespace

struct TimeLimit::Impl {
  std::atomic<int> outcome{pending};
  GCancellable* cancellable = g_cancellable_new();
  Timer timer;

  ~Impl() { g_object_unref(cancellable); }
};

TimeLimit::TimeLimit() : impl_(std::make_unique<Impl>()) {}

TimeLimit::~TimeLimit() = default;

std::shared_ptr<TimeLimit> TimeLimit::start(GMainContext* context, std::chrono::milliseconds limit,
                                            std::function<void()> on_expired) {
  std::shared_ptr<TimeLimit> self(new TimeLimit());
  // The timer keeps the limit alive until it fires or the operation completes, so the deadline
  // holds even when every other owner has let go.
  self->impl_->timer =
      Timer::start(context, limit, [self, on_expired = std::move(on_expired)]() mutable {
        int expected = pending;
        if (!self->impl_->outcome.compare_exchange_strong(expected, expired_)) return;
        g_cancellable_cancel(self->impl_->cancellable);
        if (on_expired) on_expired();
      });
  return self;
}

bool TimeLimit::complete() noexcept {
  int expected = pending;
  if (!impl_->outcome.compare_exchange_strong(expected, completed)) return false;
  impl_->timer.cancel();
  return true;
}

bool TimeLimit::expired() const noexcept { return impl_->outcome.load() == expired_; }

GCancellable* TimeLimit::cancellable() const noexcept { return impl_->cancellable; }

}  // namespace corvanta
