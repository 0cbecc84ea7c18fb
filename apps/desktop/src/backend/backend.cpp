/*
 * Turns a project text into the shared backend state and prepares requests that carry its key. The
 * embedded text takes the same path as a given one, so both meet the same checks, and a text that
 * fails them returns its error before an HTTP client exists.
 */
#include "backend/backend.h"

#include "backend/embedded_project.h"

namespace corvanta::backend {

Result<std::shared_ptr<Backend>, std::string> new_backend(Runtime& runtime, std::string_view project_json,
                                                          const NetworkOverride& network, ClientLimits limits) {
  auto project = read_project(project_json);
  if (!project) return Err(std::move(project).error());
  auto client = HttpClient::create(runtime.context(), network, limits);
  return std::make_shared<Backend>(std::move(*project), std::move(client));
}

Result<std::shared_ptr<Backend>, std::string> load_project_config(Runtime& runtime) {
  return new_backend(runtime, kEmbeddedProjectJson);
}

SoupMessage* new_backend_request(const Backend& backend, const char* method, const std::string& url) {
  SoupMessage* message = soup_message_new(method, url.c_str());
  if (message == nullptr) return nullptr;
  // Replacing instead of appending leaves one value under this name.
  soup_message_headers_replace(soup_message_get_request_headers(message), "apikey",
                               backend.project().publishable_key.c_str());
  return message;
}

}  // namespace corvanta::backend
