/*
 * Filters lobby traffic in both directions between the web application and the realtime socket.
 * Outgoing text is parsed, matched to one accepted kind of message and rebuilt from fixed
 * payloads, with an access handle exchanged for the real token on the way. Which kinds are
 * accepted depends on the joined topic, which the caller passes in and must store again from the
 * result. Incoming text is only classified, and a frame that mentions a token ends the connection
 * instead of reaching the page.
 */
#include "lobby/messages.h"

#include <array>

#include "backend/url_encoding.h"

namespace corvanta::lobby {
namespace {

constexpr std::string_view kTopicPrefix = "realtime:corvanta-lobby-";
// Applies to incoming frames only; outgoing events are matched one by one in rewrite_outgoing.
constexpr std::array<std::string_view, 6> kEventAllowList{"system",    "phx_reply",     "phx_error",
                                                          "phx_close", "presence_diff", "presence_state"};

// Null for a non-object as well as for a missing key, so lookups can be chained through payloads
// of unknown shape.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// Requires a real JSON boolean: 1 and "true" do not count.
bool is_true(const Json* value) { return value != nullptr && value->is_boolean() && value->get<bool>(); }

// A join must ask for a private channel with presence enabled. Other settings in its config are
// neither checked nor forwarded, because the payload sent is built afresh.
bool join_condition(const Json& payload) {
  const Json* config = member(payload, "config");
  if (config == nullptr) return false;
  const Json* presence = member(*config, "presence");
  return is_true(member(*config, "private")) && presence != nullptr && is_true(member(*presence, "enabled"));
}

bool mentions_token(std::string_view text) {
  return text.find("access_token") != std::string_view::npos || text.find("refresh_token") != std::string_view::npos;
}

// Looks through keys and strings after JSON escapes are decoded.
bool holds_token(const Json& value) {
  if (value.is_string()) return mentions_token(value.get_ref<const std::string&>());
  if (value.is_object()) {
    for (const auto& [key, inner] : value.items()) {
      if (mentions_token(key) || holds_token(inner)) return true;
    }
  }
  if (value.is_array()) {
    for (const auto& inner : value) {
      if (holds_token(inner)) return true;
    }
  }
  return false;
}

enum class Row { heartbeat, join, track, untrack, token, leave };

}  // namespace

bool is_lobby_topic(std::string_view topic) {
  // The prefix has 24 characters, so a valid topic is exactly 88 long. Checking the length first
  // also keeps the substr below in range.
  if (topic.size() != kTopicPrefix.size() + 64 || !topic.starts_with(kTopicPrefix)) return false;
  for (char c : topic.substr(kTopicPrefix.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string realtime_socket_url(const backend::Project& project) {
  std::string url = project.url;
  if (url.starts_with("https://")) {
    url.replace(0, 5, "wss");
  } else if (url.starts_with("http://")) {
    url.replace(0, 4, "ws");
  }
  return url + "/realtime/v1/websocket?" +
         backend::form_encode({{"apikey", project.publishable_key}, {"vsn", "1.0.0"}});
}

Result<Outgoing> rewrite_outgoing(std::string_view text, const std::optional<std::string>& joined_topic,
                                  const BearerLookup& bearer_for) {
  // Counted in bytes and tested before parsing, which bounds the work an oversized message can
  // cause.
  if (text.size() > LOBBY_OUTGOING_LIMIT) return CommandError::invalid;
  // Repeated keys can be tolerated because the text sent on is rebuilt from the parsed values that
  // were checked, never copied from the input.
  auto parsed = parse_json(text, DuplicateKeys::allow);
  if (!parsed || !parsed->is_object()) return CommandError::invalid;
  const Json* topic_value = member(*parsed, "topic");
  const Json* event_value = member(*parsed, "event");
  if (topic_value == nullptr || !topic_value->is_string() || event_value == nullptr || !event_value->is_string()) {
    return CommandError::invalid;
  }
  const std::string& topic = topic_value->get_ref<const std::string&>();
  const std::string& event = event_value->get_ref<const std::string&>();
  const Json* payload_value = member(*parsed, "payload");
  const Json payload = payload_value != nullptr ? *payload_value : Json(nullptr);

  Row row;
  // Heartbeats belong to the connection and not to a channel, so they pass with or without a
  // joined topic.
  if (topic == "phoenix") {
    if (event != "heartbeat") return CommandError::invalid;
    row = Row::heartbeat;
  } else {
    if (!is_lobby_topic(topic)) return CommandError::invalid;
    // One topic at a time: after a join, another topic is refused until a leave clears the stored
    // one. Joining the same topic again is allowed.
    if (joined_topic && *joined_topic != topic) return CommandError::invalid;
    if (event == "phx_join" && join_condition(payload)) {
      row = Row::join;
    } else if (!joined_topic) {
      return CommandError::invalid;
    } else if (event == "presence") {
      const Json* kind = member(payload, "event");
      const Json* inner = member(payload, "payload");
      // The tracked state must equal {"ready": true} exactly; an extra field makes the message
      // invalid.
      if (kind != nullptr && *kind == "track" && inner != nullptr && *inner == Json{{"ready", true}}) {
        row = Row::track;
      } else if (kind != nullptr && *kind == "untrack") {
        row = Row::untrack;
      } else {
        return CommandError::invalid;
      }
    } else if (event == "access_token") {
      row = Row::token;
    } else if (event == "phx_leave") {
      row = Row::leave;
    } else {
      return CommandError::invalid;
    }
  }

  SecureString bearer;
  // The page's "access_token" field holds a handle, not a token. The lookup runs only after the
  // message has matched a row, so a rejected message never triggers it.
  if (row == Row::join || row == Row::token) {
    const Json* handle = member(payload, "access_token");
    if (handle == nullptr || !handle->is_string()) return CommandError::invalid;
    auto found = bearer_for(handle->get_ref<const std::string&>());
    if (!found) return found.error();
    bearer = std::move(*found);
  }

  Outgoing outgoing;
  outgoing.joined_topic = joined_topic;
  Json sent;
  switch (row) {
    case Row::heartbeat:
    case Row::leave:
      sent = Json::object();
      break;
    case Row::join:
      // Built from constants apart from the token, so the page cannot change the channel's
      // settings.
      sent = Json{{"access_token", std::string(bearer.view())},
                  {"config",
                   {{"broadcast", {{"ack", false}, {"self", false}}},
                    {"presence", {{"enabled", true}, {"key", ""}}},
                    {"postgres_changes", Json::array()},
                    {"private", true}}}};
      outgoing.joined_topic = topic;
      break;
    case Row::track:
      sent = Json{{"event", "track"}, {"payload", {{"ready", true}}}, {"type", "presence"}};
      break;
    case Row::untrack:
      sent = Json{{"event", "untrack"}, {"type", "presence"}};
      break;
    case Row::token:
      sent = Json{{"access_token", std::string(bearer.view())}};
      break;
  }
  // After a leave, nothing but a heartbeat or a new join is accepted.
  if (row == Row::leave) outgoing.joined_topic.reset();

  // References are passed through as they came, with null for a missing one. Top-level keys other
  // than the five used below are dropped.
  auto copied = [&](std::string_view key) {
    const Json* value = member(*parsed, key);
    return value != nullptr ? *value : Json(nullptr);
  };
  Json message{{"event", event},
               {"join_ref", copied("join_ref")},
               {"payload", std::move(sent)},
               {"ref", copied("ref")},
               {"topic", topic}};
  std::string dumped = dump_json(message);
  // The dumped text already contains the token, so the copy in the JSON tree is wiped; the text
  // itself moves into a SecureString.
  if (message["payload"].contains("access_token")) wipe(message["payload"]["access_token"].get_ref<std::string&>());
  outgoing.text = SecureString(std::move(dumped));
  return outgoing;
}

Incoming classify_incoming(std::string_view text) {
  auto parsed = parse_json(text, DuplicateKeys::allow);
  if (!parsed) return Incoming::end;
  const Json* event = member(*parsed, "event");
  // Valid JSON that is not an object also lands here and is ignored, whereas text that does not
  // parse ends the connection.
  if (event == nullptr || !event->is_string()) return Incoming::ignore;
  bool allowed = false;
  for (std::string_view name : kEventAllowList) allowed = allowed || *event == name;
  if (!allowed) return Incoming::ignore;
  // Runs after the event filter, so an unlisted event is ignored even if it mentions a token. The
  // raw search can also catch a repeated key whose value the parsed tree no longer holds.
  if (mentions_token(text) || holds_token(*parsed)) return Incoming::end;
  return Incoming::relay;
}

}  // namespace corvanta::lobby
