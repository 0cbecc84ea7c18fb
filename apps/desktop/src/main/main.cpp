// corvanta: the desktop host.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "main/app.h"
#include "main/startup.h"
#include "platform/linux/bluez_central.h"
#include "platform/linux/desktop.h"
#include "platform/linux/keychain_secret.h"
#include "platform/linux/shell_linux.h"
#include "platform/sim/ble_sim.h"
#include "shell/keep_awake.h"
#ifdef CORVANTA_TEST_HOST
#include "main/test_backend.h"
#endif

// Builds the context, then the shell, runtime and platform services, and hands them to the App,
// whose run gives the exit status. Arguments it does not know are passed over here, but the shell
// receives the full list.
int main(int argc, char** argv) {
  using namespace corvanta;
  std::vector<std::string> args(argv, argv + argc);
  bool automation = false;
  bool simulated_devices = false;
  for (const std::string& arg : args) {
    automation = automation || arg == "--automation";
    simulated_devices = simulated_devices || arg == "--simulated-devices";
  }
#ifdef CORVANTA_TEST_HOST
  // The test build also takes the test backend: --backend-port P --backend-ca FILE.
  int backend_port = 0;
  std::string backend_ca;
  // Stops one short of the end so that i + 1 is valid; a flag in last place is ignored, and a
  // repeated flag takes its last value.
  for (std::size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == "--backend-port") backend_port = std::atoi(args[i + 1].c_str());
    if (args[i] == "--backend-ca") backend_ca = args[i + 1];
  }
#endif

  app::ContextBuild built = app::build_context_on_thread([] { return context::build_app_context(); });
  if (!built.context) {
    std::cerr << built.message << std::endl;
    return built.exit_code;
  }
  // A copy, because the context is moved into the options below while the identity is still needed
  // for the data directory.
  const context::Identity identity = built.context->identity;

  Result<std::unique_ptr<platform::AppShell>, std::string> shell = platform::make_linux_shell(
      {identity.identifier, identity.scheme, identity.product_name, identity.version, automation, args});
  if (!shell) {
    std::cerr << "Corvanta could not start: " << shell.error() << std::endl;
    return 1;
  }
  std::unique_ptr<Runtime> runtime = Runtime::start();
  app::App::Options options;
  options.context = std::move(*built.context);
  // `shell` and `runtime` keep ownership and are declared before the App, so they outlive it.
  options.shell = shell->get();
  options.runtime = runtime.get();
  options.desktop = shell::Desktop{runtime.get(), g_main_context_default(), platform::make_gtk_dialogs(),
                                   platform::make_gio_url_launcher(), platform::make_settings_privacy_panes(),
                                   shell::KeepAwake::make(platform::make_dbus_power_assertions())};
  options.keychain = platform::make_secret_service_keychain();
  // The simulated central uses default options here, with no flag for a dropped link.
  options.ble_central = simulated_devices
                            ? platform::make_simulated_central(runtime->context(), platform::SimulatedDevicesOptions{})
                            : platform::make_bluez_central();
  options.setup.data_dir = [identifier = identity.identifier] { return app::default_data_dir(identifier); };
#ifdef CORVANTA_TEST_HOST
  // Unlike the harness, a port outside 1 to 65535 or a lone flag is not an error: load_backend
  // simply keeps its default.
  if (backend_port > 0 && backend_port < 65536 && !backend_ca.empty()) {
    options.setup.load_backend = [backend_port, backend_ca](Runtime& rt) {
      return app::load_test_backend(rt, backend_port, backend_ca);
    };
  }
#endif
  app::App app(std::move(options));
  return app.run();
}
