#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace corvanta::backend {

// The backend project the host talks to, fixed at build time.
struct Project {
  std::string url;  // "https://" and the host, nothing after it
  std::string publishable_key;
};

// Reads the project JSON text and checks it; the error says what is wrong.
Result<Project, std::string> read_project(std::string_view json_text);

// The project URL with `path` and, when not empty, `query` as a URL parser would store them.
std::string project_url(const Project& project, std::string_view path, std::string_view query);

}  // namespace corvanta::backend
