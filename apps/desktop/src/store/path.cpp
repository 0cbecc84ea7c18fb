/*
 * Validates store paths and splits them into views, without normalising or rewriting anything. The
 * resulting parent and name point into the caller's string, which must outlive them.
 */
#include "store/path.h"

namespace corvanta::store {
namespace {

bool allowed(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

bool valid_component(std::string_view component) {
  if (component.empty() || component.size() > MAX_COMPONENT_BYTES) return false;
  if (component == "." || component == "..") return false;
  for (char c : component) {
    if (!allowed(c)) return false;
  }
  return true;
}

}  // namespace

Status<> validate_store_path(std::string_view path) {
  if (path.empty()) return ok_status();
  if (path.size() > MAX_PATH_BYTES) return CommandError::invalid;
  std::size_t start = 0;
  while (true) {
    // Each round checks one component up to the next slash. "/a", "a//b" and "a/" all fail,
    // because each produces an empty component.
    auto slash = path.find('/', start);
    auto component = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!valid_component(component)) return CommandError::invalid;
    if (slash == std::string_view::npos) return ok_status();
    start = slash + 1;
  }
}

Result<SplitPath> split_store_path(std::string_view path) {
  if (auto valid = validate_store_path(path); !valid) return valid.error();
  if (path.empty()) return CommandError::invalid;
  auto slash = path.rfind('/');
  // "a/b/c" splits into "a/b" and "c"; a path without a slash has the root, "", as its parent.
  if (slash == std::string_view::npos) return SplitPath{"", path};
  return SplitPath{path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace corvanta::store
