/*
 * Runs an app shell on a GLib main loop without a display and logs window and exit calls as text.
 * The handlers given to run() answer the simulated events; press_close and request_exit take true
 * from a handler as a veto and otherwise go on with the destruction or the exit. Closing the last
 * window leads from destroy_window to request_exit(0) and, without a veto, to the end of the loop.
 * Windows hold a reference back to the shell that owns them, so it must outlive them.
 */
#include "platform/sim/shell_sim.h"

#include <utility>

namespace corvanta::platform {

class SimShell::SimWindow final : public Window {
 public:
  SimWindow(SimShell& shell, std::string label) : shell_(shell), label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  // Without a veto from close_requested, press_close deletes this window before it returns, so no
  // member may be touched after that call.
  void request_close() override {
    shell_.record("request_close " + label_);
    shell_.press_close(label_);
  }
  void destroy() override {
    shell_.record("destroy " + label_);
    // destroy_window takes the label by reference, and label_ goes away with the window, so a copy
    // is passed.
    std::string label = label_;
    shell_.destroy_window(label);
  }
  void unminimize() override { shell_.record("unminimize " + label_); }
  void show() override { shell_.record("show " + label_); }
  void focus() override { shell_.record("focus " + label_); }
  void evaluate_script(const std::string& script) override { shell_.record("script " + label_ + " " + script); }
  GObject* native_handle() override { return nullptr; }

 private:
  SimShell& shell_;
  std::string label_;
};

SimShell::SimShell() : context_(g_main_context_new()) {}

SimShell::~SimShell() {
  windows_.clear();
  if (loop_ != nullptr) g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

int SimShell::run(ShellHandlers handlers) {
  handlers_ = std::move(handlers);
  g_main_context_push_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  // The ready handler runs as an idle source, when loop_ already exists and is running, so an
  // exit() called from the handler can quit it.
  GSource* ready = g_idle_source_new();
  g_source_set_callback(
      ready,
      [](gpointer self) -> gboolean {
        auto* shell = static_cast<SimShell*>(self);
        if (shell->handlers_.ready) shell->handlers_.ready();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(ready, context_);
  g_source_unref(ready);
  g_main_loop_run(loop_);
  g_main_context_pop_thread_default(context_);
  return exit_code_;
}

Result<Window*, std::string> SimShell::create_window(const WindowOptions& options) {
  // The exchange empties fail_next_, so one call fails and the next works again. The failure comes
  // before record() and leaves nothing in the log.
  if (!fail_next_.empty()) return Err{std::exchange(fail_next_, {})};
  if (windows_.contains(options.label)) return Err{std::string("a window labelled `") + options.label + "` already exists"};
  record("create " + options.label);
  // The entry is not erased with the window, so options() still answers after a destroy; a new
  // window with the same label overwrites it.
  options_[options.label] = options;
  auto window = std::make_unique<SimWindow>(*this, options.label);
  Window* raw = window.get();
  windows_.emplace(options.label, std::move(window));
  return raw;
}

Window* SimShell::find_window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void SimShell::request_exit(int code) {
  record("exit_request " + std::to_string(code));
  bool held = handlers_.exit_requested && handlers_.exit_requested(code);
  if (!held) exit(code);
}

void SimShell::exit(int code) {
  record("exit " + std::to_string(code));
  exit_code_ = code;
  if (loop_ != nullptr) g_main_loop_quit(loop_);
}

void SimShell::fail_next_window(std::string text) { fail_next_ = std::move(text); }

// False means that the window or the handler is missing; the reply is then not passed on.
bool SimShell::post_message(std::string_view label, std::string message, IpcReply reply) {
  Window* window = find_window(label);
  if (window == nullptr || !handlers_.ipc_message) return false;
  handlers_.ipc_message(*window, std::move(message), std::move(reply));
  return true;
}

void SimShell::press_close(std::string_view label) {
  Window* window = find_window(label);
  if (window == nullptr) return;
  bool keep = handlers_.close_requested && handlers_.close_requested(*window);
  if (!keep) destroy_window(std::string(label));
}

void SimShell::end_page(std::string_view label) {
  if (find_window(label) == nullptr) return;
  if (handlers_.page_ended) handlers_.page_ended(std::string(label));
  record("reload " + std::string(label));
}

void SimShell::launch_second(std::vector<std::string> args, std::string cwd) {
  if (handlers_.second_instance) handlers_.second_instance(std::move(args), std::move(cwd));
}

SchemeResponse SimShell::fetch(std::string_view path) {
  if (!handlers_.scheme_request) return {};
  return handlers_.scheme_request(path);
}

std::vector<std::string> SimShell::calls() const {
  std::lock_guard<std::mutex> hold(calls_mutex_);
  return calls_;
}

const WindowOptions* SimShell::options(std::string_view label) const {
  auto it = options_.find(label);
  return it == options_.end() ? nullptr : &it->second;
}

// calls_mutex_ guards calls_ alone, so another thread can read the log while the loop runs.
void SimShell::record(std::string call) {
  std::lock_guard<std::mutex> hold(calls_mutex_);
  calls_.push_back(std::move(call));
}

void SimShell::destroy_window(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  // The window object may be the caller: keep it alive until the handlers have run.
  std::unique_ptr<SimWindow> gone = std::move(it->second);
  // Erasing before the handler runs lets the handler create a window with the same label, and the
  // shell then does not ask to exit. If the map stays empty after destroy() on "main" and nothing
  // holds the exit, the log gains "destroy main", "exit_request 0" and "exit 0".
  windows_.erase(it);
  if (handlers_.window_destroyed) handlers_.window_destroyed(label);
  if (windows_.empty()) request_exit(0);
}

}  // namespace corvanta::platform
