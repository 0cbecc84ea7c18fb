#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "common/secure_buffer.h"

namespace corvanta::lobby {

inline constexpr std::size_t LOBBY_QUEUE_CAPACITY = 16;

// The bounded queue between `lobby_send` and the socket task. Texts may hold real tokens: they
// wipe themselves when taken out and sent, or when the queue drops them.
class OutgoingQueue {
 public:
  // False when the queue is full or closed; never waits.
  bool push(SecureString text);
  std::optional<SecureString> pop();
  // Closing drops nothing that is queued; the reader drains it and then sees the end.
  void close();
  // Drops what is queued and closes (the reader is gone).
  void discard();
  bool closed() const;
  // Called (from any thread) after every push and close.
  void set_waker(std::function<void()> waker);

 private:
  void wake(std::unique_lock<std::mutex>& hold);
  mutable std::mutex mutex_;
  std::deque<SecureString> texts_;
  bool closed_ = false;
  std::function<void()> waker_;
};

}  // namespace corvanta::lobby
