# App shell: window, web view, asset scheme and IPC. The simulated backend has no display; the Linux
# backend is GTK 3 + WebKitGTK 4.1.
add_library(corvanta_platform_sim STATIC ${CMAKE_CURRENT_LIST_DIR}/sim/shell_sim.cpp)
target_link_libraries(corvanta_platform_sim PUBLIC corvanta_platform PkgConfig::GLIB)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/linux/shell_linux.cpp)
  add_library(corvanta_platform_linux STATIC ${CMAKE_CURRENT_LIST_DIR}/linux/shell_linux.cpp)
  target_link_libraries(corvanta_platform_linux PUBLIC corvanta_platform PRIVATE PkgConfig::GTK3 PkgConfig::WEBKIT)
endif()
