#pragma once

#include <functional>

#include "ble/operation.h"
#include "ble/session.h"
#include "common/json.h"

namespace corvanta::ble {

using Reply = std::function<void(Result<Json>)>;

// Carries out one operation other than "close" on the session; `reply` runs once, on the session's
// context.
void run_operation(const SessionPtr& session, Operation operation, Reply reply);

}  // namespace corvanta::ble
