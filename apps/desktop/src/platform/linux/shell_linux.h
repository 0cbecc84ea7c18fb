#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/shell.h"

namespace corvanta::platform {

struct LinuxShellOptions {
  std::string app_id;         // GtkApplication id; also what makes a second launch hand over
  std::string scheme;         // the app's own URL scheme; pages live at SCHEME://localhost/
  std::string product_name;
  std::string version;
  bool automation = false;    // let WebKitWebDriver control the web view
  std::vector<std::string> args;  // the program's argument list, argv[0] first
};

// The GTK 3 + WebKitGTK 4.1 shell. Fails when GTK cannot start (no display).
Result<std::unique_ptr<AppShell>, std::string> make_linux_shell(LinuxShellOptions options);

}  // namespace corvanta::platform
