/*
 * Tests the rules that decide, without any network, whether a Request may go out and how it is
 * treated. check_request matches method, path and query to a route and returns its handling, or
 * CommandError::invalid. forwarded_request_headers picks the headers to pass on, and
 * decode_request builds a Request from JSON or gives an error text. The request helper leaves
 * headers and body unset, and tests add them where a rule depends on them.
 */
#include "backend/routes.h"

#include "backend/commands.h"

#include <gtest/gtest.h>

namespace corvanta::backend {
namespace {

constexpr const char* kAccount = "0190a0b1-0000-4000-8000-000000000000";
constexpr const char* kRide = "0190a0b1-0000-7000-8000-000000000001";

// Storage paths name a ride file as account id, slash, ride id and a lower-case .fit ending.
std::string ride_object() { return std::string(kAccount) + "/" + kRide + ".fit"; }

Request request(std::string method, std::string path, std::string query = "") {
  return Request{std::move(method), std::move(path), std::move(query), {}, std::nullopt};
}

TEST(Routes, AllowListTable) {
  struct Case {
    std::string method, path, query;
    bool allowed;
  };
  const std::string files = "/storage/v1/object/ride-files/";
  // Allowed rows stand beside near misses: logout passes with scope=local but not with
  // scope=global or an empty query. Row filters on rest paths are free text, while auth, function
  // and storage queries must match exactly. Ids in a file path are parsed as UUIDs, so the forms
  // with braces and urn:uuid: pass, but .FIT does not. DELETE takes its file names from the body,
  // so a path that names an object is refused.
  const Case cases[] = {
      {"GET", "/auth/v1/user", "", true},
      {"PUT", "/auth/v1/user", "", true},
      {"GET", "/auth/v1/user", "x=1", false},
      {"POST", "/auth/v1/logout", "scope=local", true},
      {"POST", "/auth/v1/logout", "scope=global", false},
      {"POST", "/auth/v1/logout", "", false},
      {"POST", "/auth/v1/token", "grant_type=password", true},
      {"POST", "/auth/v1/token", "grant_type=refresh_token", true},
      {"POST", "/auth/v1/token", "grant_type=pkce", false},
      {"POST", "/auth/v1/signup", "", true},
      {"POST", "/auth/v1/verify", "", true},
      {"POST", "/auth/v1/resend", "", true},
      {"POST", "/auth/v1/recover", "", true},
      {"POST", "/auth/v1/authorize", "", false},
      {"GET", "/rest/v1/rides", "select=*&id=eq.1", true},
      {"get", "/rest/v1/rides", "", false},
      {"HEAD", "/rest/v1/rides", "", false},
      {"PATCH", "/rest/v1/rides", "", false},
      {"DELETE", "/rest/v1/rides", "id=eq.1", true},
      {"PATCH", "/rest/v1/rider_workouts", "id=eq.7&x=y", true},
      {"DELETE", "/rest/v1/ftp_records", "", false},
      {"GET", "/rest/v1/ride_consents", "", true},
      {"POST", "/rest/v1/ride_consents", "", false},
      {"GET", "/rest/v1/workout_version_contents", "a=b", true},
      {"GET", "/rest/v1/rides/", "", false},
      {"POST", "/functions/v1/coach-session/speak", "", true},
      {"POST", "/functions/v1/coach-session/speak", "a=b", false},
      {"POST", "/functions/v1/generate-workout/analyze-ride", "", true},
      {"POST", "/functions/v1/ride-sync/account-delete", "", true},
      {"POST", "/functions/v1/other", "", false},
      {"GET", files + ride_object(), "", true},
      {"POST", files + ride_object(), "", true},
      {"PUT", files + ride_object(), "", false},
      {"GET", files + ride_object(), "download=1", false},
      {"GET", files + kAccount + "/" + kRide + ".FIT", "", false},
      {"GET", files + kAccount + "/" + kRide, "", false},
      {"GET", files + kAccount + "/x/" + kRide + ".fit", "", false},
      {"GET", files + "{" + kAccount + "}/urn:uuid:" + kRide + ".fit", "", true},
      {"GET", "/storage/v1/object/authenticated/ride-files/" + ride_object(), "", true},
      {"POST", "/storage/v1/object/authenticated/ride-files/" + ride_object(), "", false},
      {"DELETE", "/storage/v1/object/ride-files", "", true},
      {"DELETE", files + ride_object(), "", false},
  };
  for (const auto& c : cases) {
    auto route = check_request(request(c.method, c.path, c.query));
    EXPECT_EQ(route.ok(), c.allowed) << c.method << " " << c.path << "?" << c.query;
    if (!route.ok()) EXPECT_EQ(route.error(), CommandError::invalid);
  }
}

TEST(Routes, RowsCarryTheirHandling) {
  auto token = check_request(request("POST", "/auth/v1/token", "grant_type=password"));
  ASSERT_TRUE(token);
  // Signing in happens before there is any handle, so this row asks for none; its answer is a
  // session and gets the smaller handling of auth routes.
  EXPECT_EQ(token->authorization, Authorization::none);
  EXPECT_TRUE(token->session_answer);
  EXPECT_EQ(token->answer_cap, AUTH_RESPONSE_LIMIT);

  auto refresh = check_request(request("POST", "/auth/v1/token", "grant_type=refresh_token"));
  ASSERT_TRUE(refresh);
  // The path is the same as for the password grant; the query alone selects the rule that rebuilds
  // the body.
  EXPECT_EQ(refresh->body, BodyRule::refresh_grant);

  auto logout = check_request(request("POST", "/auth/v1/logout", "scope=local"));
  ASSERT_TRUE(logout);
  EXPECT_TRUE(logout->logout);
  EXPECT_EQ(logout->authorization, Authorization::swap_handle);

  auto download = check_request(request("GET", "/storage/v1/object/ride-files/" + ride_object()));
  ASSERT_TRUE(download);
  EXPECT_EQ(download->answer_cap, STORAGE_DOWNLOAD_LIMIT);
  EXPECT_FALSE(download->session_answer);

  auto upload = check_request(request("POST", "/storage/v1/object/ride-files/" + ride_object()));
  ASSERT_TRUE(upload);
  // Upload and download share one path, so the method decides which answer cap applies.
  EXPECT_EQ(upload->answer_cap, RESPONSE_LIMIT);

  auto remove = check_request(request("DELETE", "/storage/v1/object/ride-files"));
  ASSERT_TRUE(remove);
  EXPECT_EQ(remove->body, BodyRule::delete_ride_files);

  auto rows = check_request(request("GET", "/rest/v1/rides"));
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->answer_cap, RESPONSE_LIMIT);
  EXPECT_EQ(rows->authorization, Authorization::swap_handle);
}

TEST(Routes, SizeLimitsComeFirst) {
  auto with_query = [](std::string query) { return check_request(request("GET", "/rest/v1/rides", std::move(query))); };
  // Each limit is tried at its last accepted value and then one step beyond, which catches a
  // comparison that is off by one.
  EXPECT_TRUE(with_query(std::string(MAX_QUERY_LENGTH, 'a')));
  EXPECT_FALSE(with_query(std::string(MAX_QUERY_LENGTH + 1, 'a')));
  // A # would start a fragment and cut the query short, and line breaks do not belong in a request
  // line, so these are refused whatever the length.
  EXPECT_FALSE(with_query("a=1#x"));
  EXPECT_FALSE(with_query("a=1\nb"));
  EXPECT_FALSE(with_query("a=1\rb"));

  Request headers = request("GET", "/rest/v1/rides");
  // Names run from x-h0 to x-h39. None of them would be forwarded, yet they count, so x-h40 as the
  // 41st header makes the request fail.
  for (int i = 0; i < 40; ++i) headers.headers.emplace("x-h" + std::to_string(i), "v");
  EXPECT_TRUE(check_request(headers));
  headers.headers.emplace("x-h40", "v");
  EXPECT_FALSE(check_request(headers));

  Request get_body = request("GET", "/rest/v1/rides");
  // An empty string is still a body, and GET may not have one; only nullopt means no body.
  get_body.body = "";
  EXPECT_FALSE(check_request(get_body));
  Request post_body = request("POST", "/rest/v1/rides");
  // The limit applies to the length of the base64 text as given, not to the bytes it decodes to.
  post_body.body = std::string(MAX_REQUEST_BODY_TEXT, 'A');
  EXPECT_TRUE(check_request(post_body));
  post_body.body->push_back('A');
  EXPECT_FALSE(check_request(post_body));
}

TEST(Routes, ForwardsOnlyListedHeaders) {
  Request r = request("GET", "/rest/v1/rides");
  // The map keeps accept and Accept as two entries, and only the lower-case name is recognised. A
  // profile header needs the value api, so content-profile is dropped here. authorization and
  // apikey are not passed on either, as the caller's values must not reach the server.
  r.headers = {{"accept", "application/json"},    {"range", "0-9"},          {"prefer", "count=exact"},
               {"range-unit", "items"},           {"content-type", "a/b"},   {"x-client-info", "x"},
               {"cache-control", "no-cache"},     {"x-supabase-api-version", "2024"},
               {"accept-profile", "api"},         {"content-profile", "other"}, {"x-upsert", "false"},
               {"authorization", "Bearer h"},     {"apikey", "k"},           {"Accept", "text/html"},
               {"cookie", "a=b"}};
  auto kept = forwarded_request_headers(r);
  ASSERT_TRUE(kept);
  // Copying into a map makes the comparison independent of the order in which headers are
  // returned.
  std::map<std::string, std::string> names(kept->begin(), kept->end());
  const std::map<std::string, std::string> expected{
      {"accept", "application/json"}, {"range", "0-9"},         {"prefer", "count=exact"}, {"range-unit", "items"},
      {"content-type", "a/b"},        {"x-client-info", "x"},   {"cache-control", "no-cache"},
      {"x-supabase-api-version", "2024"}, {"accept-profile", "api"}, {"x-upsert", "false"}};
  EXPECT_EQ(names, expected);

  r.headers["x-upsert"] = "true";
  // The length check covers headers that would be dropped anyway. With x-other cut to the limit
  // below, the same set passes, so its length alone caused the refusal.
  r.headers["x-other"] = std::string(9000, 'v');
  auto refused = forwarded_request_headers(r);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), CommandError::invalid);
  r.headers["x-other"] = std::string(MAX_HEADER_VALUE_LENGTH, 'v');
  EXPECT_TRUE(forwarded_request_headers(r));
}

TEST(Routes, HeaderValuesWithControlBytesAreNotSendable) {
  EXPECT_TRUE(is_sendable_header_value("a\tb c"));
  EXPECT_FALSE(is_sendable_header_value("a\r\nb"));
  // The explicit length 3 keeps the zero byte inside the string; without it the text would end
  // after the first letter.
  EXPECT_FALSE(is_sendable_header_value(std::string("a\0b", 3)));
  EXPECT_FALSE(is_sendable_header_value("a\x7f"));
}

TEST(Routes, DecodesRequestsStrictly) {
  auto decoded = decode_request(Json::parse(
      R"({"method":"POST","path":"/rest/v1/rides","query":"","headers":{"accept":"a"},"body":"e30="})"));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->headers, (std::map<std::string, std::string>{{"accept", "a"}}));
  // Decoding the request leaves the body as base64 text: e30= stands for {} but is not unpacked at
  // this step.
  EXPECT_EQ(decoded->body, "e30=");
  // A null body is accepted and means the same as leaving the member out.
  auto null_body = decode_request(Json::parse(R"({"method":"GET","path":"/","query":"","headers":{},"body":null})"));
  ASSERT_TRUE(null_body);
  EXPECT_FALSE(null_body->body);

  // Each text breaks one rule, so a refusal points to that rule: unknown or absent members, a
  // wrong type for a member or a header value, and a top level that is not an object.
  const char* refused[] = {
      R"({"method":"GET","path":"/","query":"","headers":{},"extra":1})",
      R"({"method":"GET","path":"/","headers":{}})",
      R"({"method":"GET","path":"/","query":"","headers":{"a":1}})",
      R"({"method":"GET","path":"/","query":"","headers":[]})",
      R"({"method":1,"path":"/","query":"","headers":{}})",
      R"({"method":"GET","path":"/","query":"","headers":{},"body":5})",
      R"([])",
  };
  for (const char* text : refused) EXPECT_FALSE(decode_request(Json::parse(text))) << text;
  auto unknown = decode_request(Json::parse(R"({"method":"GET","path":"/","query":"","headers":{},"x":1})"));
  // The error names the offending member in backticks, so the caller can tell which one to remove.
  EXPECT_NE(unknown.error().find("`x`"), std::string::npos);
}

}  // namespace
}  // namespace corvanta::backend
