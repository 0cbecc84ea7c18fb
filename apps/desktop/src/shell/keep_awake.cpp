/*
 * Applies requests one at a time to a slot held as two power assertions. request queues, and
 * run_next works through the queue until an acquisition has to wait for the system; finish then
 * answers that request and resumes the queue. running_ marks the wait, and the waiting request
 * stays at the front until finish removes it. Nothing is locked, so all calls belong on one
 * thread.
 */
#include "shell/keep_awake.h"

namespace corvanta::shell {

namespace {

const platform::PowerAssertionRequest& ride_request() {
  static const platform::PowerAssertionRequest request{
      .reason = "Corvanta ride", .application = "Corvanta", .app_id = "com.corvanta.desktop"};
  return request;
}

}  // namespace

std::shared_ptr<KeepAwake> KeepAwake::make(std::shared_ptr<platform::PowerAssertions> assertions) {
  return std::shared_ptr<KeepAwake>(new KeepAwake(std::move(assertions)));
}

KeepAwake::KeepAwake(std::shared_ptr<platform::PowerAssertions> assertions)
    : assertions_(std::move(assertions)) {}

void KeepAwake::request(bool active, std::function<void(Status<>)> done) {
  queue_.push_back({active, std::move(done)});
  if (!running_) run_next();
}

void KeepAwake::run_next() {
  while (!running_ && !queue_.empty()) {
    const bool active = queue_.front().active;
    if (active && !held_) {
      // Set before acquire: if create calls back at once, finish clears the flag inside that call,
      // and setting it afterwards would stall the queue.
      running_ = true;
      acquire();
      return;
    }
    if (!active && held_) {
      assertions_->release(held_->first);
      assertions_->release(held_->second);
      held_.reset();
    }
    // Taken off the queue before done runs, so a done that calls request again finds the queue in
    // order. A request that changes nothing, such as true while held, also ends here with ok.
    Pending pending = std::move(queue_.front());
    queue_.pop_front();
    pending.done(ok_status());
  }
}

void KeepAwake::finish(Status<> outcome) {
  Pending pending = std::move(queue_.front());
  queue_.pop_front();
  running_ = false;
  pending.done(std::move(outcome));
  run_next();
}

void KeepAwake::acquire() {
  using platform::PowerAssertion;
  // self keeps the object alive until the system has answered. held_ is filled only once both
  // assertions exist; if the second is refused, the first is released.
  auto self = shared_from_this();
  assertions_->create(PowerAssertion::prevent_idle_display_sleep, ride_request(), [self](auto display) {
    if (!display) {
      self->finish(CommandError::busy);
      return;
    }
    self->assertions_->create(PowerAssertion::prevent_idle_system_sleep, ride_request(),
                              [self, display](auto system) {
                                if (!system) {
                                  self->assertions_->release(*display);
                                  self->finish(CommandError::busy);
                                  return;
                                }
                                self->held_.emplace(*display, *system);
                                self->finish(ok_status());
                              });
  });
}

}  // namespace corvanta::shell
