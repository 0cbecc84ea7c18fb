/*
 * Passes texts from senders to one reader in arrival order, guarded by a single mutex. push and
 * close wake the reader through a callback, while discard drops the callback without calling it.
 * Closing stops new texts but leaves queued ones for pop.
 */
#include "lobby/outgoing_queue.h"

namespace corvanta::lobby {

void OutgoingQueue::wake(std::unique_lock<std::mutex>& hold) {
  // The callback is copied under the lock and called after unlocking, so it may use the queue
  // without deadlocking. It can therefore still run just after discard has cleared it.
  auto waker = waker_;
  hold.unlock();
  if (waker) waker();
}

bool OutgoingQueue::push(SecureString text) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (closed_ || texts_.size() >= LOBBY_QUEUE_CAPACITY) return false;
  texts_.push_back(std::move(text));
  wake(hold);
  return true;
}

std::optional<SecureString> OutgoingQueue::pop() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (texts_.empty()) return std::nullopt;
  SecureString text = std::move(texts_.front());
  texts_.pop_front();
  return text;
}

void OutgoingQueue::close() {
  std::unique_lock<std::mutex> hold(mutex_);
  if (closed_) return;
  closed_ = true;
  wake(hold);
}

void OutgoingQueue::discard() {
  std::lock_guard<std::mutex> hold(mutex_);
  closed_ = true;
  texts_.clear();
  waker_ = nullptr;
}

bool OutgoingQueue::closed() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return closed_;
}

void OutgoingQueue::set_waker(std::function<void()> waker) {
  // Texts already queued trigger no call, so a new reader must drain the queue once itself.
  std::lock_guard<std::mutex> hold(mutex_);
  waker_ = std::move(waker);
}

}  // namespace corvanta::lobby
