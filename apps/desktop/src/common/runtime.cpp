#include "common/runtime.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace corvanta {
namespace {

using Task = std::function<void()>;

// Runs a posted or pooled task; an exception escaping it must not cross into GLib. Whatever the
// task owned (a resolver, for instance) answers when the task is destroyed.
// False when the task threw.
bool run_guarded(Task& task) noexcept {
  try {
    task();
    return true;
  } catch (...) {
    return false;
  }
}

// A task on its way to another thread. GLib's queues synchronise with futexes that thread
// sanitizers cannot see; the flag states the hand-off in the memory model so they can.
struct Handoff {
  explicit Handoff(Task task) : task(std::move(task)) { published.store(true, std::memory_order_release); }
  Task& receive() {
    (void)published.load(std::memory_order_acquire);
    return task;
  }
  Task task;
  std::atomic<bool> published{false};
};

gboolean run_posted(gpointer data) {
  run_guarded(static_cast<Handoff*>(data)->receive());
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) {
  auto* handoff = static_cast<Handoff*>(data);
  handoff->receive();
  delete handoff;
}

// The blocking pool is shared by pending keychain and file work; calls abandoned by a time limit
// may keep a thread, so the pool allows more threads than processors.
constexpr gint kPoolThreads = 16;

struct PoolJob {
  Task work;
  Task then;
  std::atomic<bool> published{false};  // as in Handoff
};

}  // namespace

void invoke_on(GMainContext* context, std::function<void()> fn) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new Handoff(std::move(fn)), delete_posted);
  g_source_attach(source, context);
  g_source_unref(source);
}

void invoke_after(GMainContext* context, std::chrono::milliseconds delay, std::function<void()> fn) {
  if (delay.count() <= 0) return invoke_on(context, std::move(fn));
  GSource* source = g_timeout_source_new(
      static_cast<guint>(std::min<std::chrono::milliseconds::rep>(delay.count(), G_MAXUINT)));
  g_source_set_callback(source, run_posted, new Handoff(std::move(fn)), delete_posted);
  g_source_attach(source, context);
  g_source_unref(source);
}

struct Runtime::Impl {
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread worker;
  std::mutex pool_mutex;
  GThreadPool* pool = nullptr;

  static void run_job(gpointer data, gpointer user_data) {
    auto* job = static_cast<PoolJob*>(data);
    auto* impl = static_cast<Impl*>(user_data);
    (void)job->published.load(std::memory_order_acquire);
    // Work that threw produced nothing to continue with: its continuation is dropped unrun.
    if (run_guarded(job->work) && job->then) invoke_on(impl->context, std::move(job->then));
    delete job;
  }
};

Runtime::Runtime() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<Runtime> Runtime::start() {
  std::unique_ptr<Runtime> runtime(new Runtime());
  Impl& impl = *runtime->impl_;
  impl.context = g_main_context_new();
  impl.loop = g_main_loop_new(impl.context, FALSE);
  impl.pool = g_thread_pool_new(Impl::run_job, &impl, kPoolThreads, FALSE, nullptr);
  impl.worker = std::thread([context = impl.context, loop = impl.loop] {
    g_main_context_push_thread_default(context);
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
  });
  return runtime;
}

Runtime::~Runtime() {
  GThreadPool* pool = nullptr;
  {
    std::lock_guard<std::mutex> hold(impl_->pool_mutex);
    pool = std::exchange(impl_->pool, nullptr);
  }
  // Queued blocking work finishes first so that its continuations reach a live worker.
  g_thread_pool_free(pool, FALSE, TRUE);
  invoke_on(impl_->context, [loop = impl_->loop] { g_main_loop_quit(loop); });
  impl_->worker.join();
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->context);
}

GMainContext* Runtime::context() const noexcept { return impl_->context; }

void Runtime::spawn(std::function<void()> task) { invoke_on(impl_->context, std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> work, std::function<void()> then) {
  auto job = std::make_unique<PoolJob>(std::move(work), std::move(then));
  job->published.store(true, std::memory_order_release);
  // When shutting down the job is dropped; being declared first, it is destroyed after the lock is
  // let go, since what it owns may call back.
  std::lock_guard<std::mutex> hold(impl_->pool_mutex);
  if (impl_->pool != nullptr) g_thread_pool_push(impl_->pool, job.release(), nullptr);
}

struct Timer::State {
  std::mutex mutex;
  std::function<void()> fn;
  GSource* source = nullptr;

  ~State() {
    if (source != nullptr) g_source_unref(source);
  }

  std::function<void()> take() {
    std::lock_guard<std::mutex> hold(mutex);
    return std::exchange(fn, nullptr);
  }

  static gboolean fire(gpointer data) {
    std::shared_ptr<State> state = static_cast<Callback*>(data)->receive();
    Task fn = state->take();
    if (fn) run_guarded(fn);
    return G_SOURCE_REMOVE;
  }

  // The source is gone without firing (cancelled, or its context destroyed): release what the
  // callback owned.
  static void release(gpointer data) {
    auto* callback = static_cast<Callback*>(data);
    Task fn = callback->receive()->take();
    delete callback;
  }

  // The source's reference to the state, handed over like a posted task.
  struct Callback {
    explicit Callback(std::shared_ptr<State> state) : state(std::move(state)) {
      published.store(true, std::memory_order_release);
    }
    const std::shared_ptr<State>& receive() {
      (void)published.load(std::memory_order_acquire);
      return state;
    }
    std::shared_ptr<State> state;
    std::atomic<bool> published{false};
  };
};

Timer Timer::start(GMainContext* context, std::chrono::milliseconds delay, std::function<void()> fn) {
  Timer timer;
  timer.state_ = std::make_shared<State>();
  {
    std::lock_guard<std::mutex> hold(timer.state_->mutex);
    timer.state_->fn = std::move(fn);
  }
  const auto ms = static_cast<guint>(std::clamp<std::chrono::milliseconds::rep>(
      delay.count(), 0, G_MAXUINT));
  GSource* source = g_timeout_source_new(ms);
  timer.state_->source = g_source_ref(source);
  g_source_set_callback(source, State::fire, new State::Callback(timer.state_), State::release);
  g_source_attach(source, context);
  g_source_unref(source);
  return timer;
}

Timer::Timer(Timer&& other) noexcept : state_(std::move(other.state_)) {}

Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    cancel();
    state_ = std::move(other.state_);
  }
  return *this;
}

Timer::~Timer() { cancel(); }

void Timer::cancel() noexcept {
  std::shared_ptr<State> state = std::move(state_);
  if (!state) return;
  Task fn = state->take();
  if (!g_source_is_destroyed(state->source)) g_source_destroy(state->source);
}

}  // namespace corvanta
