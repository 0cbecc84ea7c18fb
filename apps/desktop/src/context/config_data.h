#pragma once

#include <string_view>

namespace corvanta::context {

// The application configuration (apps/desktop/config/app.json), compiled in.
extern const std::string_view kAppConfigJson;
// The backend project {url, publishableKey} of the deployment configuration, compiled in.
extern const std::string_view kProjectJson;

}  // namespace corvanta::context
