#include "backend/backend.h"

#include "common/json.h"
#include "context/config_data.h"

namespace corvanta::backend {

Result<Project, std::string> parse_project(std::string_view text) {
  Json value = Json::parse(text, nullptr, false);
  if (!value.is_object()) return Err{std::string("project configuration is not a JSON object")};
  auto url = value.find("url");
  auto key = value.find("publishableKey");
  if (url == value.end() || !url->is_string() || key == value.end() || !key->is_string()) {
    return Err{std::string("project configuration needs the strings url and publishableKey")};
  }
  Project project{url->get<std::string>(), key->get<std::string>()};
  if (project.url.rfind("https://", 0) != 0 || project.url.size() == 8) {
    return Err{std::string("project url must be an https origin")};
  }
  if (project.publishable_key.empty()) return Err{std::string("project publishableKey is empty")};
  return project;
}

Result<std::shared_ptr<Backend>, std::string> load_project_config(Runtime&) {
  Result<Project, std::string> project = parse_project(context::kProjectJson);
  if (!project) return Err{project.error()};
  return std::make_shared<Backend>(std::move(project).value());
}

}  // namespace corvanta::backend
