#pragma once

#include <string>

#include "common/bytes.h"
#include "common/resolver.h"
#include "platform/window_ref.h"
#include "shell/commands.h"

namespace corvanta::shell {

// Shows the save dialog with one "Corvanta" filter for `extension` and writes `bytes` to the chosen
// file off the main thread. Answers null, or "cancelled" (dismissed), "invalid" (the chosen name
// lacks the extension; nothing written) or "storage" (the write failed).
void save_file_dialog(const Desktop& desktop, platform::WindowRef window, std::string default_name,
                      std::string extension, Bytes bytes, Resolver resolver);

}  // namespace corvanta::shell
