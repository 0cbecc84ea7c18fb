#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/runtime.h"
#include "context/context.h"
#include "main/args.h"
#include "main/dispatcher.h"
#include "main/states.h"
#include "platform/ble_central.h"
#include "platform/keychain.h"
#include "platform/shell.h"
#include "shell/commands.h"

namespace corvanta::app {

// What the setup step needs from the outside world; tests replace the parts they provoke.
struct SetupEnv {
  std::function<Result<std::filesystem::path, std::string>()> data_dir;
  std::function<Result<std::shared_ptr<backend::Backend>, std::string>(Runtime&)> load_backend =
      backend::load_project_config;
};

// Answers one call: ok with the reply's JSON text, or not ok with the rejection's JSON text.
using Answer = std::function<void(bool ok, std::string text)>;
// Carries one channel message (JSON text) to the page.
using Delivery = std::function<void(std::int64_t channel, const std::string& message)>;

// The desktop application: the shell, the context, the managed states and the dispatcher, plus the
// framework's own part of the IPC (framework commands under the capability, events, channels).
class App {
 public:
  struct Options {
    context::AppContext context;
    platform::AppShell* shell = nullptr;
    Runtime* runtime = nullptr;
    SetupEnv setup;
    // What the desktop commands reach (dialogs, launcher, privacy panes, keep-awake).
    shell::Desktop desktop;
    // The keychain item of the vault's master key.
    std::shared_ptr<platform::Keychain> keychain;
    // The Bluetooth LE central; none means sessions open with the adapter "unsupported".
    std::shared_ptr<platform::BleCentral> ble_central;
    // Where start-up failures are reported before the process stops (standard error by default).
    std::function<void(const std::string&)> report;
    // Channel delivery; by default a script in window "main".
    Delivery deliver;
  };

  explicit App(Options options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Runs the event loop: setup when ready, then events until the process ends. Returns the exit code.
  int run();

  // One call from the page of `window` (also the harness's entry): a framework command, one of the
  // 22, or an unknown name. `answer` runs once, on the main thread.
  void call(const std::string& window, std::string_view command, Payload payload, Answer answer);

  const States& states() const noexcept { return states_; }
  platform::AppShell& shell() noexcept { return *options_.shell; }
  const context::AppContext& context() const noexcept { return options_.context; }

  // The setup step; public for tests.
  Status<std::string> setup();
  bool on_exit_requested(int code);
  void on_second_instance();
  bool on_close_requested(platform::Window& window);

 private:
  class Outbox;
  void handle_message(platform::Window& window, std::string text, platform::IpcReply reply);
  void framework_command(const std::string& window, std::string_view command, const Payload& payload, Answer& answer);
  ChannelPtr make_channel(std::int64_t id);

  Options options_;
  States states_;
  std::shared_ptr<Outbox> outbox_;
  Dispatcher dispatcher_;
  struct Listener {
    std::int64_t id;
    std::string event;
    std::string window;
    ChannelPtr channel;
  };
  std::vector<Listener> listeners_;
  std::int64_t next_listener_ = 1;
};

// The application data directory: the XDG data home plus the bundle identifier.
Result<std::filesystem::path, std::string> default_data_dir(const std::string& identifier);

}  // namespace corvanta::app
