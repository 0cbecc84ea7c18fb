#include <filesystem>
#include <optional>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/linux/desktop.h"
#include "temp_dir.h"
#include "wait.h"

namespace corvanta::platform {
namespace {

using shell::testing::read_text;
using shell::testing::TempDir;
using shell::testing::wait_until;
using shell::testing::write_text;

// GLib reads the XDG directories once per process, so this binary holds one test that sets them up
// before any GIO call: a handler for https that records its argument in a file, and a Bluetooth
// settings panel that records that it ran; no microphone panel is installed.
TEST(GioLaunchers, UrlToTheDefaultHandlerAsOneArgumentAndSettingsPanels) {
  TempDir home;
  const auto applications = home / "data/applications";
  std::filesystem::create_directories(applications);
  std::filesystem::create_directories(home / "config");
  std::filesystem::create_directories(home / "empty");
  const auto recorded = home / "recorded";
  const auto recorder = home / "record";
  write_text(recorder, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + recorded.string() + ".part'\nmv '" +
                           recorded.string() + ".part' '" + recorded.string() + "'\n");
  ASSERT_EQ(::chmod(recorder.c_str(), 0700), 0);
  write_text(applications / "corvanta-test-browser.desktop",
             "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string() +
                 " %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n");
  const auto panel_ran = home / "panel-ran";
  write_text(applications / "gnome-bluetooth-panel.desktop",
             "[Desktop Entry]\nType=Application\nName=Bluetooth\nExec=/usr/bin/touch " + panel_ran.string() +
                 "\nNoDisplay=true\n");
  write_text(home / "config/mimeapps.list",
             "[Default Applications]\nx-scheme-handler/https=corvanta-test-browser.desktop\n");
  g_setenv("HOME", home.path().c_str(), TRUE);
  g_setenv("XDG_DATA_HOME", (home / "data").c_str(), TRUE);
  g_setenv("XDG_DATA_DIRS", (home / "empty").c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", (home / "config").c_str(), TRUE);
  g_setenv("XDG_CONFIG_DIRS", (home / "empty").c_str(), TRUE);
  g_setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-bus").string()).c_str(), TRUE);
  g_setenv("GIO_USE_VFS", "local", TRUE);
  g_unsetenv("XDG_CURRENT_DESKTOP");

  auto launcher = make_gio_url_launcher();
  auto launch = [&](const std::string& url) {
    std::optional<bool> launched;
    launcher->open(url, [&](bool ok) { launched = ok; });
    EXPECT_TRUE(wait_until([&] { return launched.has_value(); }));
    return launched.value_or(false);
  };

  // A shell would have expanded or split this; the handler must see it exactly.
  const std::string url = "https://corvanta.example.com/privacy?a=1&b=$(id);c='q'";
  ASSERT_TRUE(launch(url));
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(recorded); }));
  EXPECT_EQ(read_text(recorded), "1|" + url);

  EXPECT_FALSE(launch("corvanta-no-handler:anything"));

  auto panes = make_settings_privacy_panes();
  auto open_pane = [&](PrivacyDevice device) {
    std::optional<bool> opened;
    panes->open(device, [&](bool ok) { opened = ok; });
    EXPECT_TRUE(wait_until([&] { return opened.has_value(); }));
    return opened.value_or(false);
  };
  ASSERT_TRUE(open_pane(PrivacyDevice::bluetooth));
  EXPECT_TRUE(wait_until([&] { return std::filesystem::exists(panel_ran); }));
  EXPECT_FALSE(open_pane(PrivacyDevice::microphone));
}

}  // namespace
}  // namespace corvanta::platform
