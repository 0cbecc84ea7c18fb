/*
 * Table tests for the message rules of the lobby: how a text from the page is rewritten or refused
 * before it goes out, how a frame from the server is sorted, and how the socket address is built.
 * The rewrite takes the joined topic as an argument and returns the new one, so each row states
 * the topic before and after and depends on no other row.
 */
#include "lobby/messages.h"

#include <gtest/gtest.h>

namespace corvanta::lobby {
namespace {

// The two accepted topics differ only in their last 64 characters. The table also tries 63
// characters and upper-case ones, and both are refused, so length and case are part of the rule.
const std::string kTopic = "realtime:corvanta-lobby-" + std::string(64, 'a');
const std::string kOther = "realtime:corvanta-lobby-" + std::string(64, 'b');

// Plays the part of the token store. Only "handle" resolves, so REAL in an output proves that the
// exchange took place, and an unknown handle gives the credential error, which the table can tell
// from the usual invalid.
Result<SecureString> lookup(std::string_view handle) {
  if (handle == "handle") return SecureString(std::string_view("REAL"));
  return CommandError::credential;
}

// The payload is pasted in unescaped, so it has to be JSON text already. The default refs begin
// with a comma because they follow the payload directly: an event "broadcast" with payload {} ends
// in "payload":{},"ref":"2","join_ref":"1"}.
std::string message(const std::string& topic, const std::string& event, const std::string& payload,
                    const std::string& refs = R"(,"ref":"2","join_ref":"1")") {
  return R"({"topic":")" + topic + R"(","event":")" + event + R"(","payload":)" + payload + refs + "}";
}

// Asks for settings that the rewrite must not pass on: the key "me" has to become empty, self has
// to turn false, the postgres_changes entry has to vanish, and so does the extra field.
const std::string kJoin = R"({"access_token":"handle","config":{"private":true,"presence":{"enabled":true,"key":"me"},)"
                          R"("broadcast":{"self":true},"postgres_changes":[{"event":"*"}]},"extra":1})";

TEST(LobbyMessages, SendTable) {
  struct Case {
    const char* name;
    std::string text;
    // The topic joined before the call, or nullopt when there is none yet.
    std::optional<std::string> joined;
    std::optional<std::string> sent;  // nullopt: refused
    std::optional<std::string> joined_after;
    // Compared only in rows whose sent is nullopt; an accepted row leaves it at the default.
    CommandError error = CommandError::invalid;
  };
  // The outputs are compared as text, so the alphabetical order of the keys matters here. The
  // field ack is present although kJoin does not contain it, which shows that the configuration is
  // built anew and not merely filtered.
  const std::string forced =
      R"({"access_token":"REAL","config":{"broadcast":{"ack":false,"self":false},"postgres_changes":[],)"
      R"("presence":{"enabled":true,"key":""},"private":true}})";
  // The two heartbeat rows show that a given payload is emptied, a missing join_ref becomes null,
  // and ref keeps its type, "5" as text and 7 as a number. A join needs private to be the boolean
  // true, so the text "true" is refused. Joining the same topic again is accepted, a second topic
  // is not.
  const Case cases[] = {
      {"heartbeat before join", R"({"topic":"phoenix","event":"heartbeat","payload":{"x":1},"ref":"5"})", std::nullopt,
       R"({"event":"heartbeat","join_ref":null,"payload":{},"ref":"5","topic":"phoenix"})", std::nullopt},
      {"heartbeat after join", R"({"topic":"phoenix","event":"heartbeat","ref":7})", kTopic,
       R"({"event":"heartbeat","join_ref":null,"payload":{},"ref":7,"topic":"phoenix"})", kTopic},
      {"other phoenix event", message("phoenix", "phx_join", "{}"), std::nullopt, std::nullopt, std::nullopt},
      {"join forces the configuration", message(kTopic, "phx_join", kJoin), std::nullopt,
       R"({"event":"phx_join","join_ref":"1","payload":)" + forced + R"(,"ref":"2","topic":")" + kTopic + R"("})", kTopic},
      {"join again on the joined topic", message(kTopic, "phx_join", kJoin), kTopic,
       R"({"event":"phx_join","join_ref":"1","payload":)" + forced + R"(,"ref":"2","topic":")" + kTopic + R"("})", kTopic},
      {"join on a second topic", message(kOther, "phx_join", kJoin), kTopic, std::nullopt, kTopic},
      {"join not private", message(kTopic, "phx_join", R"({"access_token":"handle","config":{"private":false,"presence":{"enabled":true}}})"),
       std::nullopt, std::nullopt, std::nullopt},
      {"join private as text", message(kTopic, "phx_join", R"({"access_token":"handle","config":{"private":"true","presence":{"enabled":true}}})"),
       std::nullopt, std::nullopt, std::nullopt},
      {"join without presence", message(kTopic, "phx_join", R"({"access_token":"handle","config":{"private":true}})"),
       std::nullopt, std::nullopt, std::nullopt},
      {"join without a token", message(kTopic, "phx_join", R"({"config":{"private":true,"presence":{"enabled":true}}})"),
       std::nullopt, std::nullopt, std::nullopt},
      {"join with an unknown handle",
       message(kTopic, "phx_join", R"({"access_token":"other","config":{"private":true,"presence":{"enabled":true}}})"),
       std::nullopt, std::nullopt, std::nullopt, CommandError::credential},
      {"upper-case topic", message("realtime:corvanta-lobby-" + std::string(64, 'A'), "phx_join", kJoin), std::nullopt,
       std::nullopt, std::nullopt},
      {"short topic", message("realtime:corvanta-lobby-" + std::string(63, 'a'), "phx_join", kJoin), std::nullopt,
       std::nullopt, std::nullopt},
      {"presence before join", message(kTopic, "presence", R"({"event":"track","payload":{"ready":true}})"),
       std::nullopt, std::nullopt, std::nullopt},
      {"track", message(kTopic, "presence", R"({"type":"presence","event":"track","payload":{"ready":true}})"), kTopic,
       R"({"event":"presence","join_ref":"1","payload":{"event":"track","payload":{"ready":true},"type":"presence"},"ref":"2","topic":")" +
           kTopic + R"("})",
       kTopic},
      {"track with more", message(kTopic, "presence", R"({"event":"track","payload":{"ready":true,"name":"x"}})"),
       kTopic, std::nullopt, kTopic},
      {"untrack", message(kTopic, "presence", R"({"event":"untrack","payload":{"a":1}})"), kTopic,
       R"({"event":"presence","join_ref":"1","payload":{"event":"untrack","type":"presence"},"ref":"2","topic":")" +
           kTopic + R"("})",
       kTopic},
      {"token refresh", message(kTopic, "access_token", R"({"access_token":"handle","x":2})"), kTopic,
       R"({"event":"access_token","join_ref":"1","payload":{"access_token":"REAL"},"ref":"2","topic":")" + kTopic + R"("})",
       kTopic},
      {"token without handle", message(kTopic, "access_token", "{}"), kTopic, std::nullopt, kTopic},
      {"leave", message(kTopic, "phx_leave", R"({"a":1})"), kTopic,
       R"({"event":"phx_leave","join_ref":"1","payload":{},"ref":"2","topic":")" + kTopic + R"("})", std::nullopt},
      {"broadcast", message(kTopic, "broadcast", "{}"), kTopic, std::nullopt, kTopic},
      {"not json", "{", std::nullopt, std::nullopt, std::nullopt},
      {"topic not a string", R"({"topic":1,"event":"heartbeat"})", std::nullopt, std::nullopt, std::nullopt},
      {"too long", R"({"topic":"phoenix","event":"heartbeat","payload":")" + std::string(8192, 'x') + R"("})",
       std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto result = rewrite_outgoing(c.text, c.joined, lookup);
    if (!c.sent) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), c.error) << c.name;
      // A refusal yields only an error and no topic, so joined_after has nothing to be compared
      // with in these rows.
      continue;
    }
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->text.view(), *c.sent) << c.name;
    // Only leaving clears the topic and only a join sets it; the other accepted rows must hand
    // back the one they were given.
    EXPECT_EQ(result->joined_topic, c.joined_after) << c.name;
  }
}

TEST(LobbyMessages, IncomingFrameTable) {
  const std::pair<std::string, Incoming> cases[] = {
      {R"({"event":"presence_state","topic":"t","payload":{"a":{"metas":[]}}})", Incoming::relay},
      {R"({"event":"presence_diff","payload":{"joins":{},"leaves":{}}})", Incoming::relay},
      {R"({"event":"phx_reply","payload":{"status":"ok"}})", Incoming::relay},
      {R"({"event":"system","payload":{}})", Incoming::relay},
      {R"({"event":"phx_error"})", Incoming::relay},
      {R"({"event":"phx_close"})", Incoming::relay},
      {R"({"event":"broadcast","payload":{"access_token":"x"}})", Incoming::ignore},
      {R"({"event":"postgres_changes"})", Incoming::ignore},
      {R"({"event":1})", Incoming::ignore},
      {R"([1,2])", Incoming::ignore},
      {R"("text")", Incoming::ignore},
      {R"({"event":"phx_reply","payload":{"response":{"access_token":"x"}}})", Incoming::end},
      {R"({"event":"phx_reply","payload":{"note":"has refresh_token inside"}})", Incoming::end},
      {R"({"event":"phx_reply","payload":{"access\u005ftoken":"x"}})", Incoming::end},
      {R"({"event":"phx_reply","payload":["refresh\u005ftoken"]})", Incoming::end},
      {"not json", Incoming::end},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(classify_incoming(text), expected) << text;
}

TEST(LobbyMessages, RealtimeAddress) {
  const backend::Project project{"https://abcdefghij.supabase.co", "sb_publishable_a+b/c="};
  // The scheme changes from https to wss, and the key is percent-encoded so that its characters
  // cannot alter the query: + becomes %2B, / becomes %2F and = becomes %3D.
  EXPECT_EQ(realtime_socket_url(project),
            "wss://abcdefghij.supabase.co/realtime/v1/websocket?apikey=sb_publishable_a%2Bb%2Fc%3D&vsn=1.0.0");
}

}  // namespace
}  // namespace corvanta::lobby
