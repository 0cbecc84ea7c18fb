#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace corvanta::platform {

// An app shell without a display: a main loop on its own context, windows that only record what is
// asked of them, and entry points that play the part of the user, the page and the window manager.
class SimShell final : public AppShell {
 public:
  SimShell();
  ~SimShell() override;

  int run(ShellHandlers handlers) override;
  Result<Window*, std::string> create_window(const WindowOptions& options) override;
  Window* find_window(std::string_view label) override;
  void request_exit(int code) override;
  void exit(int code) override;
  GMainContext* main_context() override { return context_; }

  // Makes the next `create_window` fail with `text`.
  void fail_next_window(std::string text);
  // The page of window `label` posts `message`; `reply` receives the answer text. Main thread.
  bool post_message(std::string_view label, std::string message, IpcReply reply);
  // The user presses the close button of window `label`.
  void press_close(std::string_view label);
  // The web process of window `label` ends; the window's start page loads again ("reload LABEL").
  void end_page(std::string_view label);
  // Another launch hands over its arguments.
  void launch_second(std::vector<std::string> args, std::string cwd);
  SchemeResponse fetch(std::string_view path);

  // Every window call so far, e.g. "create main", "request_close main", "focus main".
  std::vector<std::string> calls() const;
  const WindowOptions* options(std::string_view label) const;

 private:
  class SimWindow;
  void record(std::string call);
  void destroy_window(const std::string& label);

  GMainContext* context_;
  GMainLoop* loop_ = nullptr;
  ShellHandlers handlers_;
  int exit_code_ = 0;
  std::map<std::string, std::unique_ptr<SimWindow>, std::less<>> windows_;
  std::map<std::string, WindowOptions, std::less<>> options_;
  std::string fail_next_;
  mutable std::mutex calls_mutex_;
  std::vector<std::string> calls_;
};

}  // namespace corvanta::platform
