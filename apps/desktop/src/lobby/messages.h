#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "backend/project.h"
#include "common/json.h"
#include "common/result.h"
#include "common/secure_buffer.h"

namespace corvanta::lobby {

inline constexpr std::size_t LOBBY_OUTGOING_LIMIT = 8192;
inline constexpr std::size_t LOBBY_INCOMING_LIMIT = 262'144;

// "realtime:corvanta-lobby-" and 64 lower-case hex digits.
bool is_lobby_topic(std::string_view topic);

// The realtime WebSocket address of the project.
std::string realtime_socket_url(const backend::Project& project);

// One accepted outgoing message: the text to queue and the joined topic afterwards.
struct Outgoing {
  SecureString text;
  std::optional<std::string> joined_topic;
};

// Finds the real access token for an access handle.
using BearerLookup = std::function<Result<SecureString>(std::string_view access_handle)>;

// Checks a message of the web application against the accepted-messages table and rewrites it:
// "invalid" for anything outside the table, or the lookup's failure.
Result<Outgoing> rewrite_outgoing(std::string_view text, const std::optional<std::string>& joined_topic,
                                  const BearerLookup& bearer_for);

// What to do with one text frame from the socket (already within the size limit).
enum class Incoming { relay, ignore, end };
Incoming classify_incoming(std::string_view text);

}  // namespace corvanta::lobby
