/*
 * Fills buffers with random bytes, from the innermost replacement source when one is installed and
 * from getrandom otherwise. The stack of replacements is shared by all threads behind one mutex,
 * which is held to read or change the stack but not while bytes are drawn.
 */
#include "common/random.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/random.h>

#include "common/secure_buffer.h"

namespace corvanta {
namespace {

std::mutex& source_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Replacement sources, innermost last.
std::vector<std::shared_ptr<ScopedRandomSource::Source>>& sources() {
  static std::vector<std::shared_ptr<ScopedRandomSource::Source>> stack;
  return stack;
}

bool fill_from_os(std::span<std::uint8_t> out) noexcept {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // getrandom may return fewer bytes than asked for, so the loop goes on from the first unfilled
    // byte.
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

bool fill_random(std::span<std::uint8_t> out) noexcept {
  // A shared copy keeps the source alive through the call below, even if its guard is destroyed on
  // another thread once the lock is released.
  std::shared_ptr<ScopedRandomSource::Source> source;
  {
    std::lock_guard<std::mutex> hold(source_mutex());
    if (!sources().empty()) source = sources().back();
  }
  bool ok = false;
  try {
    ok = source ? (*source)(out) : fill_from_os(out);
  } catch (...) {
    ok = false;
  }
  // A failed draw may have written part of the buffer; wiping it leaves zeros rather than a partly
  // random value.
  if (!ok) wipe(out.data(), out.size());
  return ok;
}

ScopedRandomSource::ScopedRandomSource(Source source) {
  std::lock_guard<std::mutex> hold(source_mutex());
  sources().push_back(std::make_shared<Source>(std::move(source)));
}

ScopedRandomSource::~ScopedRandomSource() {
  std::lock_guard<std::mutex> hold(source_mutex());
  // Removes the newest entry, whichever guard is being destroyed, so guards must end in the
  // reverse order of their creation.
  sources().pop_back();
}

}  // namespace corvanta
