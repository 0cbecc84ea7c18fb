#pragma once

#include <string_view>

namespace corvanta::context {

// The application configuration (apps/desktop/config/app.json), compiled in.
extern const std::string_view kAppConfigJson;

}  // namespace corvanta::context
