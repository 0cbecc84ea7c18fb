/*
 * Opens URLs and desktop settings panels through GIO and reports through done whether the launch
 * succeeded. Both launches are asynchronous: the callback is moved to the heap, travels as user
 * data and is freed after it has been called. A panel is first looked up in a list for the device,
 * and if none is installed done gets false before open returns.
 */
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include <gio/gdesktopappinfo.h>

#include "platform/linux/desktop.h"

namespace corvanta::platform {

namespace {

using Done = std::function<void(bool)>;

class GioUrlLauncher final : public UrlLauncher {
 public:
  void open(const std::string& url, Done done) override {
    g_app_info_launch_default_for_uri_async(
        url.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Done> done(static_cast<Done*>(data));
          GError* error = nullptr;
          const bool launched = g_app_info_launch_default_for_uri_finish(result, &error);
          // The reason for a failure is dropped; g_clear_error does nothing when no error was set.
          g_clear_error(&error);
          (*done)(launched);
        },
        new Done(std::move(done)));
  }
};

// Settings panels by desktop file id, the first installed one wins.
constexpr std::array<std::string_view, 2> kBluetoothPanels = {"gnome-bluetooth-panel.desktop",
                                                              "kcm_bluetooth.desktop"};
constexpr std::array<std::string_view, 3> kMicrophonePanels = {
    "gnome-microphone-panel.desktop", "gnome-privacy-panel.desktop", "kcm_pulseaudio.desktop"};

// Returns a new reference that the caller must release, or null. A device other than bluetooth
// gets the microphone list.
GAppInfo* find_panel(PrivacyDevice device) {
  auto first_installed = [](const auto& panels) -> GAppInfo* {
    for (std::string_view id : panels) {
      // The constructor returns null for an id that is not installed, which moves the search on to
      // the next one.
      GDesktopAppInfo* info = g_desktop_app_info_new(std::string(id).c_str());
      if (info != nullptr) return G_APP_INFO(info);
    }
    return nullptr;
  };
  return device == PrivacyDevice::bluetooth ? first_installed(kBluetoothPanels) : first_installed(kMicrophonePanels);
}

class SettingsPrivacyPanes final : public PrivacyPanes {
 public:
  void open(PrivacyDevice device, Done done) override {
    GAppInfo* panel = find_panel(device);
    if (panel == nullptr) {
      done(false);
      return;
    }
    g_app_info_launch_uris_async(
        panel, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Done> done(static_cast<Done*>(data));
          GError* error = nullptr;
          const bool launched = g_app_info_launch_uris_finish(G_APP_INFO(source), result, &error);
          g_clear_error(&error);
          (*done)(launched);
        },
        new Done(std::move(done)));
    // The running launch holds its own reference to the panel, so this one can go before the
    // callback fires.
    g_object_unref(panel);
  }
};

}  // namespace

std::shared_ptr<UrlLauncher> make_gio_url_launcher() { return std::make_shared<GioUrlLauncher>(); }

std::shared_ptr<PrivacyPanes> make_settings_privacy_panes() { return std::make_shared<SettingsPrivacyPanes>(); }

}  // namespace corvanta::platform
