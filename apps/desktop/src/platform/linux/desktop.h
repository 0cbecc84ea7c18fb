#pragma once

#include <memory>

#include <gio/gio.h>

#include "platform/dialogs.h"
#include "platform/keep_awake.h"
#include "platform/privacy_panes.h"
#include "platform/url_launcher.h"

namespace corvanta::platform {

// GtkMessageDialog and GtkFileChooserNative; the window handles are GtkWindows.
std::shared_ptr<Dialogs> make_gtk_dialogs();

// The GIO default handler for the URL's scheme.
std::shared_ptr<UrlLauncher> make_gio_url_launcher();

// The desktop's own settings panels (GNOME, KDE) for Bluetooth and the microphone.
std::shared_ptr<PrivacyPanes> make_settings_privacy_panes();

// The display assertion is an org.freedesktop.ScreenSaver inhibition on `session`, the system one a
// logind "idle" inhibitor on `system`. Either connection may be null (no such bus): its assertion is
// then refused.
std::shared_ptr<PowerAssertions> make_dbus_power_assertions(GDBusConnection* system, GDBusConnection* session);

// The same over the process's system and session buses.
std::shared_ptr<PowerAssertions> make_dbus_power_assertions();

}  // namespace corvanta::platform
