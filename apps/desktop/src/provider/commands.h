#pragma once

#include <string>

#include "backend/backend.h"
#include "common/json.h"
#include "common/resolver.h"
#include "common/result.h"
#include "platform/url_launcher.h"
#include "provider/sign_in.h"
#include "vault/vault.h"

namespace corvanta::provider {

// The "provider" argument: "apple" or "google".
Result<Provider, std::string> decode_provider(const Json& value);

// `provider_sign_in`: runs on the worker context and answers a `SignInResult` through the resolver.
void provider_sign_in(backend::Backend& backend, vault::Vault& vault, std::string id, Provider provider,
                      platform::UrlLauncher& launcher, Resolver resolver);

}  // namespace corvanta::provider
