/*
 * Replays recorded web application requests through the proxy and compares what reaches the fake
 * backend. For each entry the test signs a new session in, fills the handles into the recorded
 * headers and body, makes the call and checks the one request that arrives: real tokens in place
 * of handles, forwarded headers unchanged, and the body either rewritten or identical.
 */
#include <set>

#include "backend_fixture.h"
#include "support/backend_requests.h"

namespace corvanta::testing {
namespace {

// Headers the proxy passes on unchanged (the rest are dropped or replaced).
const std::set<std::string> kForwarded = {"range",        "accept",        "prefer",        "range-unit",
                                          "content-type", "x-client-info", "cache-control", "x-supabase-api-version",
                                          "accept-profile", "content-profile", "x-upsert"};
// Paths where the test expects no authorization header at all, even though a session exists.
const std::set<std::string> kUnauthorized = {"/auth/v1/token", "/auth/v1/signup", "/auth/v1/verify", "/auth/v1/resend",
                                             "/auth/v1/recover"};

using Contract = BackendFixture;

TEST_F(Contract, EveryRecordedRequestPassesWithItsTokenSwapAndBodyRewrite) {
  const Json fixture = backend_requests_fixture();
  // Without this an empty fixture would pass with nothing checked.
  ASSERT_FALSE(fixture["requests"].empty());
  fake_.set_handler([](const Received&) { return Reply{200, {{"Content-Type", "application/json"}}, "{}"}; });
  int n = 0;
  for (const Json& entry : fixture["requests"]) {
    // Tokens differ per entry, so a token left over from an earlier round fails the comparison.
    const std::string real_access = fake_jwt("rider-" + std::to_string(n));
    const std::string real_refresh = "real-refresh-" + std::to_string(n);
    // The records stay unbound, so past 32 entries the cache evicts the oldest and does not answer
    // "busy".
    auto [access, refresh] = signed_in(real_access, real_refresh);
    const std::string label = entry["name"].get<std::string>() + " " + entry["method"].get<std::string>() + " " +
                              entry["path"].get<std::string>();
    std::map<std::string, std::string> headers;
    for (const auto& [name, value] : entry["headers"].items()) headers[name] = fill_placeholders(value, access, refresh);
    std::optional<std::string> body;
    std::string body_text;
    if (entry["body"].is_string()) {
      body_text = fill_placeholders(entry["body"].get<std::string>(), access, refresh);
      // The body crosses the command as base64; the backend must receive the decoded text.
      body = base64_encode(as_bytes(body_text));
    }
    // The fake keeps earlier requests, so the count shows that this call sent exactly one.
    const std::size_t before = fake_.received().size();
    char id[37];
    // 24 fixed characters and 12 digits make 36, plus the terminator. The increment happens here,
    // so the entry with "rider-0" gets the id ending in 1.
    std::snprintf(id, sizeof id, "6f1c0e52-6f0e-4d55-9d2a-%012d", ++n);
    auto answered = call(backend::Request{entry["method"], entry["path"], entry["query"], headers, body}, id);
    ASSERT_TRUE(answered.ok) << label << ": " << answered.text;
    const auto received = fake_.received();
    ASSERT_EQ(received.size(), before + 1) << label;
    const Received& sent = received.back();
    EXPECT_EQ(sent.method, entry["method"]) << label;
    EXPECT_EQ(sent.path, entry["path"]) << label;
    EXPECT_EQ(sent.query, entry["query"]) << label;
    EXPECT_EQ(sent.header("apikey"), "sb_publishable_test") << label;
    if (kUnauthorized.count(entry["path"].get<std::string>()) > 0) {
      EXPECT_FALSE(sent.header("authorization")) << label;
    } else {
      EXPECT_EQ(sent.header("authorization"), "Bearer " + real_access) << label;
    }
    for (const auto& [name, value] : headers) {
      // Other headers are skipped because the proxy may drop or replace them.
      if (kForwarded.count(name) > 0) EXPECT_EQ(sent.header(name), value) << label << " " << name;
    }
    if (entry["query"] == "grant_type=refresh_token") {
      // Compared as text, so the refresh token must be the sole member and the spacing must match
      // too.
      EXPECT_EQ(sent.body, R"({"refresh_token":")" + real_refresh + R"("})") << label;
    } else if (entry["method"] == "DELETE" && entry["path"] == "/storage/v1/object/ride-files") {
      // Only "prefixes" may remain; comparing parsed JSON ignores spacing.
      const Json expected{{"prefixes", Json::parse(body_text)["prefixes"]}};
      EXPECT_EQ(Json::parse(sent.body), expected) << label;
    } else {
      // For an entry without a body, body_text is empty and so must the sent body be.
      EXPECT_EQ(sent.body, body_text) << label;
    }
  }
}

}  // namespace
}  // namespace corvanta::testing
