#pragma once

#include <memory>
#include <optional>
#include <string>

#include <glib.h>

#include "common/json.h"
#include "common/resolver.h"
#include "common/result.h"
#include "common/runtime.h"
#include "common/uuid.h"
#include "platform/dialogs.h"
#include "platform/privacy_panes.h"
#include "platform/url_launcher.h"
#include "platform/window_ref.h"
#include "shell/keep_awake.h"
#include "store/store.h"

namespace corvanta::shell {

using platform::PrivacyDevice;

// What the desktop commands reach. `main` is the main thread's context: the dialogs and the
// keep-awake slot are used only there. Built once by the host and kept for the life of the process.
struct Desktop {
  Runtime* runtime = nullptr;
  GMainContext* main = nullptr;
  std::shared_ptr<platform::Dialogs> dialogs;
  std::shared_ptr<platform::UrlLauncher> launcher;
  std::shared_ptr<platform::PrivacyPanes> privacy;
  std::shared_ptr<KeepAwake> keep_awake;
};

inline constexpr std::size_t kConfirmTitleMaxBytes = 512;
inline constexpr std::size_t kConfirmMessageMaxBytes = 8'192;
inline constexpr std::size_t kConfirmLabelMaxBytes = 160;

// "bluetooth" or "microphone", or an object with one of them as its only key and null as its value.
Result<PrivacyDevice, std::string> decode_privacy_device(const Json& value);

// Sync body: "macos".
Result<Json> desktop_platform();

// Task bodies: they run on the worker context and answer through the resolver.
void keep_awake(const Desktop& desktop, platform::WindowRef window, bool active, Resolver resolver);
void privacy_settings(const Desktop& desktop, PrivacyDevice device, Resolver resolver);
void open_link(const Desktop& desktop, std::string url, Resolver resolver);
void confirm_action(const Desktop& desktop, platform::WindowRef window, std::string title,
                    std::string message, std::string accept, std::optional<std::string> cancel,
                    Resolver resolver);
void save_calendar(const Desktop& desktop, platform::WindowRef window, std::string calendar,
                   Resolver resolver);
void share_invitation(const Desktop& desktop, platform::WindowRef window, std::string message,
                      Resolver resolver);
void save_fit(const Desktop& desktop, platform::WindowRef window, store::Store& store, std::string path,
              Resolver resolver);
void save_backup_fit(const Desktop& desktop, platform::WindowRef window, Uuid id, std::string body,
                     std::string digest, Resolver resolver);
void import_training(const Desktop& desktop, platform::WindowRef window, Resolver resolver);

}  // namespace corvanta::shell
