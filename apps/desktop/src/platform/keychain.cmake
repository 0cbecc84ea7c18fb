# Keychain item of the vault's master key: Secret Service (libsecret) and an in-memory stand-in.
add_library(corvanta_keychain_linux STATIC ${CMAKE_CURRENT_LIST_DIR}/linux/keychain_secret.cpp)
target_link_libraries(corvanta_keychain_linux PUBLIC corvanta_platform PRIVATE PkgConfig::SECRET)

add_library(corvanta_keychain_sim STATIC ${CMAKE_CURRENT_LIST_DIR}/sim/keychain_memory.cpp)
target_link_libraries(corvanta_keychain_sim PUBLIC corvanta_platform)
