#pragma once

#include "common/json.h"
#include "common/resolver.h"
#include "common/result.h"
#include "store/request.h"
#include "store/store.h"

namespace corvanta::store {

// Decodes the "request" argument of `local_store`: an object tagged by "op" whose fields are all
// strings; a missing or mistyped field, an unknown "op" and any other key are refused with the
// reader's description.
Result<StoreRequest, std::string> decode_store_request(const Json& value);

// `local_store`: runs the request on the blocking pool and answers its reply or its error kind.
void local_store(Store& store, StoreRequest request, Resolver resolver);

}  // namespace corvanta::store
