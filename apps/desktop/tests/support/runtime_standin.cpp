// Minimal runtime for linking while the shared runtime is not part of the tree.
#include <thread>

#include "common/runtime.h"

namespace corvanta {

// The function is moved to the heap because it must outlive this call. The source's destroy notify
// deletes it when the source goes away, whether or not it ran.
void invoke_on(GMainContext* context, std::function<void()> fn) {
  auto* call = new std::function<void()>(std::move(fn));
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority; at this one, queued calls run in the order they were
  // attached.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      call, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context);
  g_source_unref(source);
}

struct Runtime::Impl {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::thread worker;
};

Runtime::Runtime() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<Runtime> Runtime::start() {
  std::unique_ptr<Runtime> runtime(new Runtime());
  Impl* impl = runtime->impl_.get();
  impl->worker = std::thread([impl] {
    g_main_context_push_thread_default(impl->context);
    g_main_loop_run(impl->loop);
    g_main_context_pop_thread_default(impl->context);
  });
  return runtime;
}

Runtime::~Runtime() {
  // The quit is posted because one issued before g_main_loop_run starts would be lost. Posted, it
  // runs inside the loop, after the calls queued earlier.
  invoke_on(impl_->context, [loop = impl_->loop] { g_main_loop_quit(loop); });
  impl_->worker.join();
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->context);
}

GMainContext* Runtime::context() const noexcept { return impl_->context; }
void Runtime::spawn(std::function<void()> task) { invoke_on(impl_->context, std::move(task)); }
void Runtime::spawn_blocking(std::function<void()> work, std::function<void()> then) {
  std::thread([this, work = std::move(work), then = std::move(then)]() mutable {
    work();
    // The follow-up runs on the runtime's context, not on this worker thread.
    if (then) spawn(std::move(then));
  }).detach();
}

}  // namespace corvanta
