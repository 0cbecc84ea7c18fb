#pragma once

#include <memory>
#include <string>

#include "common/result.h"
#include "common/runtime.h"

namespace corvanta::backend {

// The backend project configuration.
struct Project {
  std::string url;
  std::string publishable_key;
};

class Backend {
 public:
  explicit Backend(Project project) : project_(std::move(project)) {}
  const Project& project() const noexcept { return project_; }

 private:
  Project project_;
};

// Parses a project configuration text {url, publishableKey}.
Result<Project, std::string> parse_project(std::string_view text);
// Reads the embedded project configuration.
Result<std::shared_ptr<Backend>, std::string> load_project_config(Runtime& runtime);

}  // namespace corvanta::backend
