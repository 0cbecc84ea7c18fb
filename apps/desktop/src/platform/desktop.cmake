# Desktop piece: dialogs, URL launcher, privacy panes, keep-awake power assertions.
add_library(corvanta_platform_desktop_linux STATIC
  ${CMAKE_CURRENT_LIST_DIR}/linux/dbus_power_assertions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/gio_launchers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/gtk_dialogs.cpp
)
target_link_libraries(corvanta_platform_desktop_linux PUBLIC corvanta_platform PkgConfig::GLIB
  PRIVATE PkgConfig::GTK3)

add_library(corvanta_platform_desktop_sim STATIC
  ${CMAKE_CURRENT_LIST_DIR}/sim/desktop.cpp
)
target_link_libraries(corvanta_platform_desktop_sim PUBLIC corvanta_platform)
