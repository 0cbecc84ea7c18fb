#pragma once

#include <memory>

#include <glib-object.h>

namespace corvanta::platform {

// The window that made a command call, as an opaque handle for the dialogs. It holds only a weak
// reference, so a window destroyed meanwhile reads as none and the dialog opens unattached.
class WindowRef {
 public:
  WindowRef() = default;
  explicit WindowRef(GObject* window) {
    if (window == nullptr) return;
    ref_ = std::shared_ptr<GWeakRef>(new GWeakRef, [](GWeakRef* ref) {
      g_weak_ref_clear(ref);
      delete ref;
    });
    g_weak_ref_init(ref_.get(), window);
  }

  // A new strong reference to the window (release with g_object_unref), or nullptr.
  GObject* acquire() const { return ref_ ? static_cast<GObject*>(g_weak_ref_get(ref_.get())) : nullptr; }

 private:
  std::shared_ptr<GWeakRef> ref_;
};

}  // namespace corvanta::platform
