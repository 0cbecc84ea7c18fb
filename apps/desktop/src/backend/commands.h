#pragma once

#include <string>

#include "backend/backend.h"
#include "backend/routes.h"
#include "common/json.h"
#include "common/resolver.h"
#include "common/result.h"
#include "vault/vault.h"

namespace corvanta::backend {

// The "request" argument of `rider_call`: exactly method, path, query, headers and optional body.
Result<Request, std::string> decode_request(const Json& value);

// `rider_call`: runs on the worker context and answers the `BackendResponse` through the resolver.
void rider_call(Backend& backend, vault::Vault& vault, std::string id, Request request, Resolver resolver);

// `cancel_call`: ends the pending call of `id`, if any; null either way.
Result<Json> cancel_call(Backend& backend, std::string id);

}  // namespace corvanta::backend
