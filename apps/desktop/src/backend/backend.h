#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <libsoup/soup.h>

#include "backend/http_client.h"
#include "backend/pending_calls.h"
#include "backend/project.h"
#include "common/result.h"
#include "common/runtime.h"

namespace corvanta::backend {

// The managed state "backend": the project, the shared HTTP client and the pending calls. Calls in
// flight keep it alive until they answer.
class Backend : public std::enable_shared_from_this<Backend> {
 public:
  Backend(Project project, std::shared_ptr<HttpClient> client)
      : project_(std::move(project)), client_(std::move(client)) {}

  const Project& project() const noexcept { return project_; }
  HttpClient& client() noexcept { return *client_; }
  std::shared_ptr<HttpClient> shared_client() const noexcept { return client_; }
  PendingCalls& pending() noexcept { return pending_; }

 private:
  Project project_;
  std::shared_ptr<HttpClient> client_;
  PendingCalls pending_;
};

// Reads the embedded project configuration and builds the state.
Result<std::shared_ptr<Backend>, std::string> load_project_config(Runtime& runtime);

// The same from a given project text, with an optional network override (tests).
Result<std::shared_ptr<Backend>, std::string> new_backend(Runtime& runtime, std::string_view project_json,
                                                          const NetworkOverride& network = {},
                                                          ClientLimits limits = {});

// A request on the shared client carrying "apikey" with the publishable key; null when the URL
// cannot be parsed.
SoupMessage* new_backend_request(const Backend& backend, const char* method, const std::string& url);

}  // namespace corvanta::backend
