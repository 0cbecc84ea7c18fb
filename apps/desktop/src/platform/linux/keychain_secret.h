#pragma once

#include <memory>

#include "platform/keychain.h"

namespace corvanta::platform {

// The master key as a Secret Service item (libsecret) with the attributes service
// "com.corvanta.desktop" and account "vault-aes256-v1", in the default collection.
std::shared_ptr<Keychain> make_secret_service_keychain();

}  // namespace corvanta::platform
