#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace corvanta::backend {

// One HTTP call of the web application, as `rider_call` receives it.
struct Request {
  std::string method;
  std::string path;
  std::string query;
  std::map<std::string, std::string> headers;
  std::optional<std::string> body;  // standard base64
};

inline constexpr std::size_t MAX_QUERY_LENGTH = 8192;
inline constexpr std::size_t MAX_REQUEST_HEADERS = 40;
inline constexpr std::size_t MAX_REQUEST_BODY_TEXT = 33'554'432;
inline constexpr std::size_t MAX_HEADER_VALUE_LENGTH = 8192;
inline constexpr std::size_t AUTH_RESPONSE_LIMIT = 1'048'576;
inline constexpr std::size_t STORAGE_DOWNLOAD_LIMIT = 52'428'800;
inline constexpr std::size_t RESPONSE_LIMIT = 33'554'432;

enum class Authorization { none, swap_handle };

enum class BodyRule { as_sent, refresh_grant, delete_ride_files };

// What the allow-list decides about one call before anything is sent.
struct Route {
  Authorization authorization = Authorization::none;
  BodyRule body = BodyRule::as_sent;
  bool session_answer = false;
  bool logout = false;
  std::size_t answer_cap = RESPONSE_LIMIT;
};

// Size checks and the allow-list; every refusal is "invalid".
Result<Route> check_request(const Request& request);

// The headers passed on unchanged; a value over the length limit anywhere is "invalid".
Result<std::vector<std::pair<std::string, std::string>>> forwarded_request_headers(const Request& request);

// Account UUID, "/", ride UUID, ".fit".
bool is_ride_file_object(std::string_view name);

// True when the value may go out as a header value: no control bytes other than tab.
bool is_sendable_header_value(std::string_view value);

}  // namespace corvanta::backend
