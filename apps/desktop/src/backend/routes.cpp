/*
 * Decides which calls of the web application may reach the backend and on what terms.
 * check_request applies the size limits and then looks for a table row whose method, path and
 * query all fit; that row's settings become the Route, and a call that fits no row is refused. The
 * ride-file paths also depend on is_ride_file_object, because their last part varies from call to
 * call. Headers are filtered separately by forwarded_request_headers, which looks at names and
 * values but not at the route. Nothing here is sent or changed, and the table is constant, so the
 * functions share no mutable state.
 */
#include "backend/routes.h"

#include <array>
#include <initializer_list>

#include "common/uuid.h"

namespace corvanta::backend {
namespace {

enum class QueryRule { empty, any, exact };

// One permission: a call fits when its method and path are each in the lists and its query meets
// the rule. The initializer_lists only refer to their elements, so rows have to be built in place
// in the static table; a list assigned from a temporary would dangle.
struct Row {
  std::initializer_list<std::string_view> methods;
  std::initializer_list<std::string_view> paths;
  bool ride_file_suffix;  // the path is one of `paths` followed by a ride-file object name
  QueryRule query;
  // Read only under QueryRule::exact; other rows leave it empty.
  std::string_view exact_query;
  Authorization authorization;
  BodyRule body;
  bool logout;
};

constexpr auto kHandle = Authorization::swap_handle;
constexpr auto kNone = Authorization::none;

// No call fits two rows: the two token rows share method and path but differ in their exact query,
// so row order does not affect the outcome. The array size has to follow the number of rows. Too
// many rows fail to compile, while a missing one leaves an empty row that has no methods and so
// matches nothing.
const std::array<Row, 16>& allow_list() {
  static const std::array<Row, 16> rows{{
      {{"GET", "PUT"}, {"/auth/v1/user"}, false, QueryRule::empty, "", kHandle, BodyRule::as_sent, false},
      {{"POST"}, {"/auth/v1/logout"}, false, QueryRule::exact, "scope=local", kHandle, BodyRule::as_sent, true},
      {{"POST"}, {"/auth/v1/token"}, false, QueryRule::exact, "grant_type=password", kNone, BodyRule::as_sent, false},
      {{"POST"}, {"/auth/v1/token"}, false, QueryRule::exact, "grant_type=refresh_token", kNone,
       BodyRule::refresh_grant, false},
      {{"POST"}, {"/auth/v1/signup", "/auth/v1/verify", "/auth/v1/resend", "/auth/v1/recover"}, false,
       QueryRule::empty, "", kNone, BodyRule::as_sent, false},
      {{"GET", "POST", "DELETE"}, {"/rest/v1/rides"}, false, QueryRule::any, "", kHandle, BodyRule::as_sent, false},
      {{"GET", "POST"}, {"/rest/v1/ftp_records"}, false, QueryRule::any, "", kHandle, BodyRule::as_sent, false},
      {{"GET", "POST", "PATCH", "DELETE"}, {"/rest/v1/rider_workouts"}, false, QueryRule::any, "", kHandle,
       BodyRule::as_sent, false},
      {{"GET"}, {"/rest/v1/ride_consents"}, false, QueryRule::any, "", kHandle, BodyRule::as_sent, false},
      {{"GET"}, {"/rest/v1/workout_version_contents"}, false, QueryRule::any, "", kHandle, BodyRule::as_sent,
       false},
      {{"POST"},
       {"/functions/v1/coach-session", "/functions/v1/coach-session/access", "/functions/v1/coach-session/speak"},
       false, QueryRule::empty, "", kHandle, BodyRule::as_sent, false},
      {{"POST"},
       {"/functions/v1/generate-workout", "/functions/v1/generate-workout/access",
        "/functions/v1/generate-workout/analyze-ride", "/functions/v1/generate-workout/usage"},
       false, QueryRule::empty, "", kHandle, BodyRule::as_sent, false},
      {{"POST"},
       {"/functions/v1/ride-sync/attest", "/functions/v1/ride-sync/consent",
        "/functions/v1/ride-sync/account-delete"},
       false, QueryRule::empty, "", kHandle, BodyRule::as_sent, false},
      {{"GET", "POST"}, {"/storage/v1/object/ride-files/"}, true, QueryRule::empty, "", kHandle, BodyRule::as_sent,
       false},
      {{"GET"}, {"/storage/v1/object/authenticated/ride-files/"}, true, QueryRule::empty, "", kHandle,
       BodyRule::as_sent, false},
      {{"DELETE"}, {"/storage/v1/object/ride-files"}, false, QueryRule::empty, "", kHandle,
       BodyRule::delete_ride_files, false},
  }};
  return rows;
}

bool contains(std::initializer_list<std::string_view> list, std::string_view value) {
  for (std::string_view item : list) {
    if (item == value) return true;
  }
  return false;
}

// Compares the path as text, without decoding or normalising it, so a trailing slash or an escaped
// letter makes an ordinary path fail. With ride_file_suffix the base alone does not match either;
// "/storage/v1/object/ride-files/" needs an object name after it.
bool path_matches(const Row& row, std::string_view path) {
  for (std::string_view base : row.paths) {
    if (row.ride_file_suffix) {
      if (path.size() > base.size() && path.starts_with(base) && is_ride_file_object(path.substr(base.size()))) {
        return true;
      }
    } else if (path == base) {
      return true;
    }
  }
  return false;
}

bool query_matches(const Row& row, std::string_view query) {
  switch (row.query) {
    case QueryRule::empty:
      return query.empty();
    case QueryRule::any:
      return true;
    case QueryRule::exact:
      return query == row.exact_query;
  }
  return false;
}

// Sign-in answers get 1 MiB, storage downloads 50 MiB and everything else 32 MiB. The method
// matters for storage: an upload by POST to the same path falls through to the general limit.
std::size_t answer_cap(std::string_view method, std::string_view path) {
  if (path.size() > 8 && path.starts_with("/auth/v1/")) return AUTH_RESPONSE_LIMIT;
  if (method == "GET" && path.starts_with("/storage/v1/object/")) return STORAGE_DOWNLOAD_LIMIT;
  return RESPONSE_LIMIT;
}

}  // namespace

// Splits at the first slash, so any later slash stays in the ride part and has to get past
// parse_uuid there. The extension is compared case-sensitively, and ".FIT" is refused.
bool is_ride_file_object(std::string_view name) {
  const auto slash = name.find('/');
  if (slash == std::string_view::npos) return false;
  if (!parse_uuid(name.substr(0, slash))) return false;
  std::string_view file = name.substr(slash + 1);
  constexpr std::string_view kExtension = ".fit";
  if (!file.ends_with(kExtension)) return false;
  return parse_uuid(file.substr(0, file.size() - kExtension.size())).has_value();
}

bool is_sendable_header_value(std::string_view value) {
  for (char c : value) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the control test; the
    // cast lets UTF-8 text through.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

Result<Route> check_request(const Request& request) {
  if (request.query.size() > MAX_QUERY_LENGTH) return CommandError::invalid;
  // A "#" would start a fragment and cut the query short once it is part of a URL.
  if (request.query.find_first_of("\n\r#") != std::string::npos) return CommandError::invalid;
  if (request.headers.size() > MAX_REQUEST_HEADERS) return CommandError::invalid;
  if (request.body) {
    // The limit counts base64 characters, so 33,554,432 of them carry at most 25,165,824 bytes. A
    // GET is refused even when its body is present but empty.
    if (request.body->size() > MAX_REQUEST_BODY_TEXT || request.method == "GET") return CommandError::invalid;
  }
  for (const Row& row : allow_list()) {
    if (!contains(row.methods, request.method) || !path_matches(row, request.path) ||
        !query_matches(row, request.query)) {
      continue;
    }
    Route route;
    route.authorization = row.authorization;
    route.body = row.body;
    route.logout = row.logout;
    route.session_answer = request.path.starts_with("/auth/v1/");
    route.answer_cap = answer_cap(request.method, request.path);
    return route;
  }
  return CommandError::invalid;
}

Result<std::vector<std::pair<std::string, std::string>>> forwarded_request_headers(const Request& request) {
  static constexpr std::array<std::string_view, 8> kPlain{
      "range", "accept", "prefer", "range-unit", "content-type", "x-client-info", "cache-control",
      "x-supabase-api-version"};
  std::vector<std::pair<std::string, std::string>> kept;
  for (const auto& [name, value] : request.headers) {
    if (value.size() > MAX_HEADER_VALUE_LENGTH) return CommandError::invalid;
    bool forward = false;
    for (std::string_view plain : kPlain) forward = forward || name == plain;
    // These headers pass only with one fixed value. With another value they are left out silently,
    // as unlisted names are, and the call itself goes on. Names are compared in lower case only.
    forward = forward || ((name == "accept-profile" || name == "content-profile") && value == "api");
    forward = forward || (name == "x-upsert" && value == "false");
    if (forward) kept.emplace_back(name, value);
  }
  return kept;
}

}  // namespace corvanta::backend
