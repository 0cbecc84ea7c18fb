#pragma once

#include <memory>
#include <string>

#include "backend/backend.h"
#include "common/result.h"
#include "common/runtime.h"

namespace corvanta::app {

// The backend of the test project (the host the test certificate names), reached at 127.0.0.1:port
// and trusted through the CA in `ca_file`. Only the test host and the harness link this.
Result<std::shared_ptr<backend::Backend>, std::string> load_test_backend(Runtime& runtime, int port,
                                                                        const std::string& ca_file);

}  // namespace corvanta::app
