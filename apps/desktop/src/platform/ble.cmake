# Bluetooth LE central: the interface (ble_central.h), the BlueZ backend and the simulated devices.
add_library(corvanta_platform_ble_sim STATIC ${CMAKE_CURRENT_LIST_DIR}/sim/ble_sim.cpp)
target_link_libraries(corvanta_platform_ble_sim PUBLIC corvanta_platform)

add_library(corvanta_platform_bluez STATIC ${CMAKE_CURRENT_LIST_DIR}/linux/bluez_central.cpp)
target_link_libraries(corvanta_platform_bluez PUBLIC corvanta_platform)
