#pragma once

#include <string>

#include "ble/ble.h"
#include "ble/operation.h"
#include "common/channel.h"
#include "common/json.h"
#include "common/resolver.h"
#include "common/result.h"
#include "common/uuid.h"

namespace corvanta::ble {

// Decodes the "request" argument of `ble_operation`; the error is the reader's description.
Result<Operation, std::string> decode_operation(const Json& request);

// Opens the owner session, replacing any other; always answers null.
void ble_open(Ble& ble, Uuid owner, ChannelPtr events, Resolver resolver);

// Runs one operation of the owner's session.
void ble_operation(Ble& ble, Uuid owner, Operation operation, Resolver resolver);

}  // namespace corvanta::ble
