#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glib-object.h>
#include <glib.h>

#include "common/bytes.h"
#include "common/result.h"

namespace corvanta::platform {

// The exit code that marks an exit request as a restart.
inline constexpr int kRestartExitCode = 2147483647;

struct WindowOptions {
  std::string label;
  std::string title;
  std::string url;  // start page, e.g. "corvanta://localhost/index.html"
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool centered = false;
  std::array<std::uint8_t, 4> background{255, 255, 255, 255};  // RGBA
  bool drag_drop = true;
  bool background_throttling = true;
  // Square RGBA icon, `icon_size` pixels wide; none when empty.
  int icon_size = 0;
  Bytes icon_rgba;
};

// One answer of the app's URL scheme.
struct SchemeResponse {
  bool found = false;
  Bytes body;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Answers one IPC message; callable once, from any thread.
using IpcReply = std::function<void(std::string text)>;

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  // Asks the window to close as if its close button was pressed.
  virtual void request_close() = 0;
  virtual void destroy() = 0;
  virtual void unminimize() = 0;
  virtual void show() = 0;
  virtual void focus() = 0;
  // Runs a script in the page's main frame; scripts run in the order they were given. Main thread.
  virtual void evaluate_script(const std::string& script) = 0;
  // The toolkit's window object for dialogs to attach to; null where there is none.
  virtual GObject* native_handle() = 0;
};

// What the shell reports to the application. Every callback runs on the main thread.
struct ShellHandlers {
  // The event loop is running; runs once, before anything else is reported.
  std::function<void()> ready;
  // An exit was requested (signal, window manager, last window gone, `request_exit`). Return true to
  // hold the exit back.
  std::function<bool(int code)> exit_requested;
  // Another launch of the program handed over its arguments and working directory.
  std::function<void(std::vector<std::string> args, std::string cwd)> second_instance;
  // The user or the window manager asked the window to close. Return true to keep it open.
  std::function<bool(Window& window)> close_requested;
  std::function<void(const std::string& label)> window_destroyed;
  // The page of window `label` ended with its web process (crash, memory limit); the shell loads the
  // window's start page again once this returns.
  std::function<void(const std::string& label)> page_ended;
  // A request for `path` on the app's own scheme.
  std::function<SchemeResponse(std::string_view path)> scheme_request;
  // A message from the page of `window`; `reply` answers it with a text.
  std::function<void(Window& window, std::string message, IpcReply reply)> ipc_message;
};

class AppShell {
 public:
  virtual ~AppShell() = default;
  // Runs the event loop until the application exits; returns the exit code.
  virtual int run(ShellHandlers handlers) = 0;
  virtual Result<Window*, std::string> create_window(const WindowOptions& options) = 0;
  virtual Window* find_window(std::string_view label) = 0;
  // Raises an exit request, as a signal would.
  virtual void request_exit(int code) = 0;
  // Ends the event loop at once with `code`.
  virtual void exit(int code) = 0;
  virtual GMainContext* main_context() = 0;
};

}  // namespace corvanta::platform
