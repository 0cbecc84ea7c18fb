/*
 * Stands in for the desktop's dialogs, URL launcher, privacy panes and power assertions. Tests set
 * answers beforehand; each request then records its arguments, settles its answer under the
 * object's mutex and hands the callback to `later`. Since the answer is captured when the request
 * is made, changing a setting afterwards does not alter one already queued. The callback arrives
 * only when the caller's main context is iterated, and the recorded calls are read back as copies.
 */
#include "platform/sim/desktop.h"

#include <algorithm>
#include <utility>

#include <glib.h>

namespace corvanta::platform {

namespace {

// Runs `fn` later on the calling thread's default context.
void later(std::function<void()> fn) {
  // Returns a new reference, falling back to the global default context, so it is released below.
  GMainContext* context = g_main_context_ref_thread_default();
  GSource* source = g_idle_source_new();
  // The heap copy keeps `fn` alive until dispatch; the destroy notifier frees it even if the
  // source is removed without running.
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // One shot: keeping the source would call `fn` again on every idle pass.
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context);
  // The context holds its own reference after attaching, so the source outlives this one.
  g_source_unref(source);
  g_main_context_unref(context);
}

}  // namespace

void SimDialogs::answer_opens_with(std::filesystem::path file) {
  std::lock_guard hold(mutex_);
  open_file_ = std::move(file);
}

void SimDialogs::script_confirm(bool accepted) {
  std::lock_guard hold(mutex_);
  confirm_answers_.push_back(accepted);
}

// Save and open dialogs draw from this one queue, in the order they are shown. An empty `chosen`
// scripts a dismissal.
void SimDialogs::script_path(std::optional<std::filesystem::path> chosen) {
  std::lock_guard hold(mutex_);
  path_answers_.push_back(std::move(chosen));
}

void SimDialogs::answer_saves_in(std::filesystem::path directory) {
  std::lock_guard hold(mutex_);
  save_directory_ = std::move(directory);
}

std::vector<ConfirmRequest> SimDialogs::confirms() const {
  std::lock_guard hold(mutex_);
  return confirms_;
}

std::vector<SaveRequest> SimDialogs::saves() const {
  std::lock_guard hold(mutex_);
  return saves_;
}

std::vector<OpenRequest> SimDialogs::opens() const {
  std::lock_guard hold(mutex_);
  return opens_;
}

// The caller must already hold `mutex_`, which is not recursive. An empty result can mean either
// no answer left or a scripted dismissal, so callers check the queue first.
std::optional<std::filesystem::path> SimDialogs::next_path() {
  if (path_answers_.empty()) return std::nullopt;
  auto chosen = std::move(path_answers_.front());
  path_answers_.pop_front();
  return chosen;
}

void SimDialogs::confirm(const WindowRef&, const ConfirmRequest& request, std::function<void(bool)> done) {
  std::lock_guard hold(mutex_);
  confirms_.push_back(request);
  // With nothing scripted, the request is declined.
  bool accepted = false;
  if (!confirm_answers_.empty()) {
    accepted = confirm_answers_.front();
    confirm_answers_.pop_front();
  }
  // `later` only queues, so `done` does not run inside this call while the lock is held.
  later([done = std::move(done), accepted] { done(accepted); });
}

void SimDialogs::choose_save_path(const WindowRef&, const SaveRequest& request,
                                  std::function<void(std::optional<std::filesystem::path>)> done) {
  std::lock_guard hold(mutex_);
  saves_.push_back(request);
  std::optional<std::filesystem::path> chosen;
  // Testing the queue rather than the result lets a scripted dismissal win over the save
  // directory.
  if (!path_answers_.empty()) {
    chosen = next_path();
  } else if (save_directory_) {
    chosen = *save_directory_ / request.default_name;
  }
  later([done = std::move(done), chosen = std::move(chosen)] { done(chosen); });
}

void SimDialogs::choose_open_path(const WindowRef&, const OpenRequest& request,
                                  std::function<void(std::optional<std::filesystem::path>)> done) {
  std::lock_guard hold(mutex_);
  opens_.push_back(request);
  // `open_file_` is copied, not used up, so it answers every later open dialog once the queue is
  // empty.
  auto chosen = path_answers_.empty() ? open_file_ : next_path();
  later([done = std::move(done), chosen = std::move(chosen)] { done(chosen); });
}

void SimUrlLauncher::set_launch_result(bool launched) {
  std::lock_guard hold(mutex_);
  launched_ = launched;
}

std::vector<std::string> SimUrlLauncher::opened() const {
  std::lock_guard hold(mutex_);
  return opened_;
}

void SimUrlLauncher::open(const std::string& url, std::function<void(bool)> done) {
  std::lock_guard hold(mutex_);
  opened_.push_back(url);
  later([done = std::move(done), launched = launched_] { done(launched); });
}

void SimPrivacyPanes::set_open_result(bool opened) {
  std::lock_guard hold(mutex_);
  result_ = opened;
}

std::vector<PrivacyDevice> SimPrivacyPanes::opened() const {
  std::lock_guard hold(mutex_);
  return opened_;
}

void SimPrivacyPanes::open(PrivacyDevice device, std::function<void(bool)> done) {
  std::lock_guard hold(mutex_);
  opened_.push_back(device);
  later([done = std::move(done), opened = result_] { done(opened); });
}

void SimPowerAssertions::refuse(PowerAssertion kind) {
  std::lock_guard hold(mutex_);
  refused_.insert(kind);
}

std::vector<SimPowerAssertions::Created> SimPowerAssertions::created() const {
  std::lock_guard hold(mutex_);
  return created_;
}

std::vector<PowerAssertionId> SimPowerAssertions::released() const {
  std::lock_guard hold(mutex_);
  return released_;
}

std::vector<PowerAssertion> SimPowerAssertions::held() const {
  std::lock_guard hold(mutex_);
  std::vector<PowerAssertion> kinds;
  for (const Created& made : created_) {
    // Matches by id, so two live assertions of one kind are listed twice. With ids 1 and 2 created
    // and 1 released, only the kind of 2 remains.
    if (std::find(released_.begin(), released_.end(), made.id) == released_.end()) kinds.push_back(made.kind);
  }
  return kinds;
}

void SimPowerAssertions::create(PowerAssertion kind, const PowerAssertionRequest& request,
                                std::function<void(std::optional<PowerAssertionId>)> done) {
  std::lock_guard hold(mutex_);
  std::optional<PowerAssertionId> id;
  if (!refused_.contains(kind)) {
    // A refusal uses no id: grant, refuse, grant yields 1, nothing, 2.
    id = next_id_++;
    created_.push_back({kind, request, *id});
  }
  later([done = std::move(done), id] { done(id); });
}

void SimPowerAssertions::release(PowerAssertionId id) {
  std::lock_guard hold(mutex_);
  released_.push_back(id);
}

}  // namespace corvanta::platform
