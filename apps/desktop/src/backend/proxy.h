#pragma once

#include <functional>

#include <gio/gio.h>

#include "backend/backend.h"
#include "backend/routes.h"
#include "common/json.h"
#include "common/result.h"
#include "vault/vault.h"

namespace corvanta::backend {

// Checks one call against the allow-list, completes it with the real tokens, sends it and answers
// the `BackendResponse`. Runs on the client's context; `done` runs there once.
void proxy_backend_request(Backend& backend, vault::Vault& vault, Request request, GCancellable* cancellable,
                           std::function<void(Result<Json>)> done);

// Sends a prepared request with an answer cap; shared with provider sign-in. Refuses header values
// that cannot be sent ("network").
void send_backend_request(Backend& backend, SoupMessage* message, std::size_t cap, GCancellable* cancellable,
                          std::function<void(Result<Answer>)> done);

}  // namespace corvanta::backend
