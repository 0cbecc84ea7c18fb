/*
 * Reads the project settings and builds request URLs from them. The URL is accepted only as a bare
 * https origin on the service's domain, checked by hand character by character, which is what
 * later allows a path to be appended to it directly. Errors are returned as text with a common
 * prefix.
 */
#include "backend/project.h"

#include <glib.h>

#include "backend/url_encoding.h"
#include "common/json.h"

namespace corvanta::backend {
namespace {

constexpr std::string_view kScheme = "https://";
constexpr std::string_view kDomainSuffix = ".supabase.co";
constexpr std::string_view kKeyPrefix = "sb_publishable_";

// Accepts the port only in the form a serialised origin would have. The length limit keeps the sum
// at 99999 or less, and refusing a leading zero rules out both port 0 and spellings such as 0443.
// So 8443 passes, while 65536 and the default 443 do not.
bool valid_port(std::string_view port) {
  if (port.empty() || port.size() > 5 || port.front() == '0') return false;
  unsigned value = 0;
  for (char c : port) {
    if (!g_ascii_isdigit(c)) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535 && value != 443;
}

// True when `url` is exactly the serialised origin of an https URL whose host is a lower-case
// domain: no user information, path, query, fragment or default port.
Status<std::string> check_origin(std::string_view url) {
  if (!url.starts_with(kScheme)) return Err(std::string("the project url must use https"));
  std::string_view authority = url.substr(kScheme.size());
  std::string_view host = authority;
  if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    if (!valid_port(authority.substr(colon + 1))) {
      return Err(std::string("the project url must be an origin without a default port"));
    }
  }
  // The short list of allowed characters is also what excludes a path, query, fragment or "@",
  // since their delimiters are not in it.
  for (char c : host) {
    if (!(g_ascii_islower(c) || g_ascii_isdigit(c) || c == '-' || c == '.')) {
      return Err(std::string("the project url must be an origin with a lower-case host"));
    }
  }
  if (host.find("..") != std::string_view::npos || host.starts_with('.')) {
    return Err(std::string("the project url has an invalid host"));
  }
  // The suffix begins with a dot, so "abc.supabase.co" passes and "abcsupabase.co" does not. The
  // bare suffix was already refused above for its leading dot.
  if (host.size() < kDomainSuffix.size() || !host.ends_with(kDomainSuffix)) {
    return Err(std::string("the project url is not a project of the backend service"));
  }
  return Unit{};
}

}  // namespace

Result<Project, std::string> read_project(std::string_view json_text) {
  auto parsed = parse_json(json_text);
  if (!parsed) return Err("project configuration: " + parsed.error());
  auto reader = ObjectReader::of(*parsed);
  if (!reader) return Err("project configuration: " + reader.error());
  auto url = reader->string("url");
  if (!url) return Err("project configuration: " + url.error());
  auto key = reader->string("publishableKey");
  if (!key) return Err("project configuration: " + key.error());
  // Checked before the key, so a configuration with both values wrong reports the URL.
  if (auto origin = check_origin(*url); !origin) return Err("project configuration: " + origin.error());
  if (key->size() < kKeyPrefix.size() || !key->starts_with(kKeyPrefix)) {
    return Err(std::string("project configuration: the publishable key has the wrong form"));
  }
  return Project{std::move(*url), std::move(*key)};
}

std::string project_url(const Project& project, std::string_view path, std::string_view query) {
  // Nothing is put between the two parts, so the path has to bring its own leading slash.
  std::string url = project.url + encode_url_path(path);
  if (!query.empty()) url += "?" + encode_url_query(query);
  return url;
}

}  // namespace corvanta::backend
