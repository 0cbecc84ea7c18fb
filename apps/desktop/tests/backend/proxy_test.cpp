/*
 * Runs whole proxied calls against a fake server and checks both what the server received and what
 * the caller got back. A test sets a handler on fake_ where the answer matters, builds a Request
 * with make_request and passes it to call, or to start_call when it must act while the call is
 * pending. signed_in stores a real token pair and returns the handles that stand for it, so
 * requests carry handles and the server side can be compared with the real tokens. Failures are
 * compared as the rejection text of a CommandError.
 */
#include <thread>

#include "backend_fixture.h"

namespace corvanta::testing {
namespace {

using backend::Request;

// Used where start_call needs an explicit id. It can be used again once the earlier call with it
// has ended.
constexpr const char* kId = "6f1c0e52-6f0e-4d55-9d2a-6c9f3f1f0a01";

// The body is the base64 text a caller would pass, so tests wrap it in b64 or give a broken value
// on purpose. A nullopt body means none at all, which is not the same as an empty one.
Request make_request(std::string method, std::string path, std::string query = "",
                     std::map<std::string, std::string> headers = {}, std::optional<std::string> body = std::nullopt) {
  return Request{std::move(method), std::move(path), std::move(query), std::move(headers), std::move(body)};
}

std::string b64(std::string_view text) { return base64_encode(as_bytes(text)); }

// Bad base64 gives a marker string, so a comparison fails with readable text instead of reading an
// empty result.
std::string decoded_body(const Json& reply) {
  auto bytes = base64_decode(reply["body"].get<std::string>());
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<not base64>";
}

using Proxy = BackendFixture;

TEST_F(Proxy, SendsApikeyRealBearerAndOnlyForwardedHeaders) {
  const std::string real = fake_jwt("rider");
  auto [access, refresh] = signed_in(real, "real-refresh");
  fake_.set_handler([](const Received&) {
    return Reply{200, {{"Content-Type", "application/json"}, {"Content-Range", "0-0/1"}, {"X-Private", "no"}},
                 R"([{"id":1}])"};
  });
  // Good and unwanted headers go in together. The forged apikey must be replaced by the project's
  // own key and the cookie dropped. A profile header passes only with the value api, so
  // accept-profile is lost here while content-profile arrives.
  auto answered = call(make_request("GET", "/rest/v1/rides", "select=*&order=created_at.desc",
                                    {{"authorization", "Bearer " + access},
                                     {"accept", "application/json"},
                                     {"apikey", "forged"},
                                     {"cookie", "a=b"},
                                     {"accept-profile", "other"},
                                     {"content-profile", "api"}}));
  ASSERT_TRUE(answered.ok) << answered.text;
  const Json reply = answered.json();
  EXPECT_EQ(reply["status"], 200);
  // Answer header names come back in lower case, and X-Private is left out.
  EXPECT_EQ(reply["headers"], (Json{{"content-range", "0-0/1"}, {"content-type", "application/json"}}));
  EXPECT_EQ(decoded_body(reply), R"([{"id":1}])");
  // Position 1 is right after the opening brace, so body must be the first member of the raw text.
  // The parsed Json could not show that order.
  EXPECT_EQ(answered.text.find("\"body\""), 1u);

  const auto received = fake_.received();
  ASSERT_EQ(received.size(), 1u);
  const Received& sent = received[0];
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.path, "/rest/v1/rides");
  EXPECT_EQ(sent.query, "select=*&order=created_at.desc");
  EXPECT_EQ(sent.header("apikey"), "sb_publishable_test");
  EXPECT_EQ(sent.header("authorization"), "Bearer " + real);
  EXPECT_EQ(sent.header("accept"), "application/json");
  EXPECT_EQ(sent.header("content-profile"), "api");
  EXPECT_FALSE(sent.header("cookie"));
  EXPECT_FALSE(sent.header("accept-profile"));
  // The request named no accept-encoding, so the transport must not add one of its own.
  EXPECT_FALSE(sent.header("accept-encoding"));
  // The host header names the project although the connection goes to fake_.
  EXPECT_EQ(sent.header("host"), std::string(kTestProjectHost));
}

TEST_F(Proxy, RefusedCallsNeverReachTheNetwork) {
  auto [access, refresh] = signed_in(fake_jwt("rider"), "real-refresh");
  struct Case {
    const char* name;
    Request request;
    CommandError expected;
  };
  // The expected error tells which kind of check stopped the call: invalid for its shape,
  // credential for a missing or unknown handle, network for a header value that cannot be sent. In
  // a refresh body, text that is not JSON is invalid, but a token that is the number 1 is a
  // credential error. The 9000-byte x-big is refused although that header would not be forwarded.
  const Case cases[] = {
      {"lower-case method", make_request("get", "/rest/v1/rides", "", {{"authorization", "Bearer " + access}}),
       CommandError::invalid},
      {"no row", make_request("PATCH", "/rest/v1/rides", "", {{"authorization", "Bearer " + access}}),
       CommandError::invalid},
      {"long header not forwarded",
       make_request("GET", "/rest/v1/rides", "", {{"authorization", "Bearer " + access}, {"x-big", std::string(9000, 'a')}}),
       CommandError::invalid},
      {"no authorization", make_request("GET", "/auth/v1/user"), CommandError::credential},
      {"lower-case scheme", make_request("GET", "/auth/v1/user", "", {{"authorization", "bearer " + access}}),
       CommandError::credential},
      {"unknown handle", make_request("GET", "/auth/v1/user", "", {{"authorization", "Bearer not-a-handle"}}),
       CommandError::credential},
      {"body not base64",
       make_request("POST", "/rest/v1/rides", "", {{"authorization", "Bearer " + access}}, std::string("abc")),
       CommandError::invalid},
      {"refresh body not json",
       make_request("POST", "/auth/v1/token", "grant_type=refresh_token", {}, b64("nope")), CommandError::invalid},
      {"refresh body without token",
       make_request("POST", "/auth/v1/token", "grant_type=refresh_token", {}, b64(R"({"refresh_token":1})")),
       CommandError::credential},
      {"refresh unknown handle",
       make_request("POST", "/auth/v1/token", "grant_type=refresh_token", {}, b64(R"({"refresh_token":"x"})")),
       CommandError::credential},
      {"two prefixes",
       make_request("DELETE", "/storage/v1/object/ride-files", "", {{"authorization", "Bearer " + access}},
                    b64(R"({"prefixes":["0190a0b1-0000-4000-8000-000000000000/0190a0b1-0000-7000-8000-000000000001.fit",)"
                        R"("0190a0b1-0000-4000-8000-000000000000/0190a0b1-0000-7000-8000-000000000002.fit"]})")),
       CommandError::invalid},
      {"control byte in a forwarded header",
       make_request("GET", "/rest/v1/rides", "", {{"authorization", "Bearer " + access}, {"accept", "a\x01"}}),
       CommandError::network},
  };
  for (const auto& c : cases) {
    auto answered = call(c.request);
    EXPECT_FALSE(answered.ok) << c.name;
    EXPECT_EQ(answered.text, rejection(c.expected)) << c.name;
  }
  // The error text alone would not prove that nothing was sent, so the server's own record is
  // checked too.
  EXPECT_TRUE(fake_.received().empty());
  // This request also lacks an authorization header, which by itself gives a credential error.
  // Getting invalid shows that the id is checked first.
  EXPECT_EQ(call(make_request("GET", "/rest/v1/rides"), "not-a-uuid").text, rejection(CommandError::invalid));
}

// Crosses three accept values with five authorizations to fix the order of the checks. A fault in
// the authorization or the body is reported ahead of an unsendable header, which shows up as a
// network error only when nothing else is wrong.
TEST_F(Proxy, AnUnsendableHeaderFailsOnlyWhenTheCallIsSent) {
  auto [access, refresh] = signed_in(fake_jwt("rider"), "real-refresh");
  fake_.set_handler([](const Received&) { return Reply{200, {}, "[]"}; });
  struct Authorization {
    const char* name;
    std::optional<std::string> header;
    std::optional<std::string> body;
    std::optional<CommandError> fault;
  };
  const Authorization authorizations[] = {
      {"valid", "Bearer " + access, std::nullopt, std::nullopt},
      {"missing", std::nullopt, std::nullopt, CommandError::credential},
      {"lower-case scheme", "bearer " + access, std::nullopt, CommandError::credential},
      {"unknown handle", "Bearer not-a-handle", std::nullopt, CommandError::credential},
      {"valid, body not base64", "Bearer " + access, std::string("abc"), CommandError::invalid},
  };
  for (const char* header_value : {"application/json", "a\x01", "a\nb"}) {
    const bool sendable = std::string_view(header_value) == "application/json";
    for (const auto& a : authorizations) {
      std::map<std::string, std::string> headers{{"accept", header_value}};
      if (a.header) headers["authorization"] = *a.header;
      // A GET with a body is refused for that alone, so the body case needs POST to get as far as
      // the base64 check.
      const std::string method = a.body ? "POST" : "GET";
      auto answered = call(make_request(method, "/rest/v1/rides", "", headers, a.body));
      const std::string label = std::string(a.name) + (sendable ? "" : ", unsendable header");
      if (a.fault) {
        EXPECT_EQ(answered.text, rejection(*a.fault)) << label;
      } else if (!sendable) {
        EXPECT_EQ(answered.text, rejection(CommandError::network)) << label;
      } else {
        EXPECT_TRUE(answered.ok) << label << ": " << answered.text;
      }
    }
  }
  // Of the 15 calls, only the one with a valid authorization and a sendable accept value gets
  // through.
  EXPECT_EQ(fake_.received().size(), 1u);
}

// A sign-in answer is changed on its way back: the real tokens go into the vault, the caller gets
// handles that lead to them, and the provider tokens are removed. Other members, such as user,
// stay as they were.
TEST_F(Proxy, SessionAnswersComeBackAsHandles) {
  const std::string real = fake_jwt("rider");
  fake_.set_handler([&](const Received&) {
    return Reply{200, {{"content-type", "application/json"}},
                 R"({"user":{"id":"u"},"access_token":")" + real +
                     R"(","refresh_token":"real-refresh","provider_token":"p","provider_refresh_token":"q","expires_in":3600})"};
  });
  auto answered = call(make_request("POST", "/auth/v1/token", "grant_type=password",
                                    {{"authorization", "Bearer whatever"}, {"content-type", "application/json"}},
                                    b64(R"({"email":"a@b.c","password":"pw"})")));
  ASSERT_TRUE(answered.ok) << answered.text;
  const Json session = Json::parse(decoded_body(answered.json()));
  EXPECT_FALSE(session.contains("provider_token"));
  EXPECT_FALSE(session.contains("provider_refresh_token"));
  EXPECT_EQ(session["user"], (Json{{"id", "u"}}));
  const std::string access = session["access_token"].get<std::string>();
  const std::string refresh = session["refresh_token"].get<std::string>();
  EXPECT_NE(access, real);
  EXPECT_EQ(vault::bearer_for_access_handle(*vault_, access)->view(), real);
  EXPECT_EQ(vault::refresh_for_refresh_handle(*vault_, refresh)->view(), "real-refresh");

  const auto sent = fake_.received().at(0);
  // The password grant needs no credential, so the header "Bearer whatever" is neither looked up
  // as a handle nor sent on.
  EXPECT_FALSE(sent.header("authorization"));
  EXPECT_EQ(sent.body, R"({"email":"a@b.c","password":"pw"})");
  EXPECT_EQ(sent.header("content-type"), "application/json");
}

// Session answers are parsed and written out again whatever the status. Here msg, code, error_code
// comes back as code, error_code, msg and without the spaces, so a caller cannot rely on getting
// the server's exact bytes.
TEST_F(Proxy, SessionAnswersAreRewrittenSortedEvenWithoutTokens) {
  fake_.set_handler([](const Received&) {
    return Reply{400, {{"content-type", "application/json"}}, R"({"msg": "bad", "code": 400, "error_code": "x"})"};
  });
  auto answered = call(make_request("POST", "/auth/v1/signup", "", {}, b64("{}")));
  ASSERT_TRUE(answered.ok) << answered.text;
  EXPECT_EQ(answered.json()["status"], 400);
  EXPECT_EQ(decoded_body(answered.json()), R"({"code":400,"error_code":"x","msg":"bad"})");

  // A body that is not JSON cannot be rewritten, so the call fails even with status 200.
  fake_.set_handler([](const Received&) { return Reply{200, {}, "<html>"}; });
  EXPECT_EQ(call(make_request("POST", "/auth/v1/signup", "", {}, b64("{}"))).text, rejection(CommandError::network));
}

TEST_F(Proxy, RefreshGrantSendsOnlyTheRealToken) {
  auto [access, refresh] = signed_in(fake_jwt("rider"), "real-refresh");
  fake_.set_handler([](const Received&) { return Reply{200, {}, "{}"}; });
  // No authorization header is given, because for this grant the handle inside the body is the
  // credential.
  auto answered = call(make_request("POST", "/auth/v1/token", "grant_type=refresh_token",
                                    {{"content-type", "application/json"}},
                                    b64(R"({"refresh_token":")" + refresh + R"(","extra":true})")));
  ASSERT_TRUE(answered.ok) << answered.text;
  // The body is built anew around the stored token, so the handle is swapped and the member extra
  // does not reach the server.
  EXPECT_EQ(fake_.received().at(0).body, R"({"refresh_token":"real-refresh"})");
}

TEST_F(Proxy, RideFileDeleteKeepsOnlyTheOnePrefix) {
  auto [access, refresh] = signed_in(fake_jwt("rider"), "real-refresh");
  const std::string name = "0190a0b1-0000-4000-8000-000000000000/0190a0b1-0000-7000-8000-000000000001.fit";
  auto answered = call(make_request("DELETE", "/storage/v1/object/ride-files", "", {{"authorization", "Bearer " + access}},
                                    b64(R"({"prefixes":[")" + name + R"("],"bucket":"other"})")));
  ASSERT_TRUE(answered.ok) << answered.text;
  // This body is rebuilt as well: the single prefix is kept and the bucket member is gone.
  EXPECT_EQ(fake_.received().at(0).body, R"({"prefixes":[")" + name + R"("]})");
}

TEST_F(Proxy, LogoutForgetsTheHandleWhateverTheStatus) {
  auto [access, refresh] = signed_in(fake_jwt("rider"), "real-refresh");
  // Even a 401 must end the session on this side. Both handles are looked up afterwards, because
  // forgetting only the access handle would leave the refresh token usable.
  fake_.set_handler([](const Received&) { return Reply{401, {}, ""}; });
  auto answered = call(make_request("POST", "/auth/v1/logout", "scope=local", {{"authorization", "Bearer " + access}}));
  ASSERT_TRUE(answered.ok) << answered.text;
  EXPECT_EQ(answered.json()["status"], 401);
  EXPECT_EQ(answered.json()["body"], "");
  EXPECT_FALSE(vault::bearer_for_access_handle(*vault_, access));
  EXPECT_FALSE(vault::refresh_for_refresh_handle(*vault_, refresh));
}

TEST_F(Proxy, StatusesAndAnswerHeaders) {
  auto [access, refresh] = signed_in(fake_jwt("rider"), "real-refresh");
  const auto get = make_request("GET", "/rest/v1/rides", "", {{"authorization", "Bearer " + access}});

  // A redirect is neither followed nor handed to the caller; it ends as a network error.
  fake_.set_handler([](const Received&) { return Reply{302, {{"location", "https://elsewhere.example/"}}, ""}; });
  EXPECT_EQ(call(get).text, rejection(CommandError::network));

  // An error status such as 404 is still an answer and reaches the caller with its body. The
  // content-type is dropped because its value holds bytes outside ASCII, and of the two
  // retry-after values the first, 5, is kept.
  fake_.set_handler([](const Received&) {
    return Reply{404, {{"content-type", "application/json; charset=\xC3\xA9"}, {"retry-after", "5"}, {"retry-after", "9"}},
                 R"({"message":"none"})"};
  });
  auto answered = call(get);
  ASSERT_TRUE(answered.ok) << answered.text;
  EXPECT_EQ(answered.json()["status"], 404);
  EXPECT_EQ(answered.json()["headers"], (Json{{"retry-after", "5"}}));
  EXPECT_EQ(decoded_body(answered.json()), R"({"message":"none"})");

  // Status 200 does not save a call whose body fails to arrive; a partial answer must not look
  // like a complete one.
  fake_.set_handler([](const Received&) { return Reply{200, {}, "", Reply::Body::reset}; });
  EXPECT_EQ(call(get).text, rejection(CommandError::network));
}

TEST_F(Proxy, AnswerCaps) {
  auto [access, refresh] = signed_in(fake_jwt("rider"), "real-refresh");
  // The user route falls under AUTH_RESPONSE_LIMIT, so the sizes below are counted from that cap:
  // one byte over it fails, and the cap itself passes.
  const auto user = make_request("GET", "/auth/v1/user", "", {{"authorization", "Bearer " + access}});

  // A declared length over the cap fails at once although the body never comes.
  fake_.set_handler([](const Received&) {
    Reply reply{200, {}, "{"};
    reply.mode = Reply::Body::stalled;
    reply.declared_length = backend::AUTH_RESPONSE_LIMIT + 1;
    return reply;
  });
  EXPECT_EQ(call(user).text, rejection(CommandError::network));

  // Without a declared length the cap is enforced while reading.
  fake_.set_handler([](const Received&) {
    Reply reply{200, {}, std::string(backend::AUTH_RESPONSE_LIMIT + 1, ' ')};
    reply.mode = Reply::Body::chunked;
    reply.chunk = 64 * 1024;
    return reply;
  });
  EXPECT_EQ(call(user).text, rejection(CommandError::network));

  // Exactly the cap is fine.
  fake_.set_handler([](const Received&) {
    // The two braces and the limit minus 2 spaces add up to exactly the limit. JSON allows
    // trailing white space, so the body still parses.
    std::string body = "{}" + std::string(backend::AUTH_RESPONSE_LIMIT - 2, ' ');
    Reply reply{200, {}, body};
    reply.mode = Reply::Body::chunked;
    reply.chunk = 64 * 1024;
    return reply;
  });
  auto answered = call(user);
  ASSERT_TRUE(answered.ok) << answered.text;
  // The padding is gone because answers on this route are parsed and written again.
  EXPECT_EQ(decoded_body(answered.json()), "{}");
}

TEST_F(Proxy, TlsIsVerified) {
  fake_.set_handler([](const Received&) { return Reply{200, {}, "{}"}; });
  const auto signup = make_request("POST", "/auth/v1/signup", "", {}, b64("{}"));

  GTlsDatabase* foreign = foreign_ca_database();
  // This backend is given another certificate authority, so the certificate shown by fake_ does
  // not verify and the handshake must fail.
  auto untrusted = make_backend(kTestProjectUrl, foreign);
  EXPECT_EQ(start_call(kId, signup, untrusted.get())->get().text, rejection(CommandError::network));
  g_object_unref(foreign);

  // The certificate names the project host and 127.0.0.1, not "localhost".
  GSocketConnectable* by_name = g_network_address_new("localhost", static_cast<guint16>(fake_.port()));
  // The authority and the port are right here, so only the name can cause the failure. It also
  // shows that the certificate is checked against the address in the override, since it would
  // match the host in the project URL.
  auto wrong_host = backend::new_backend(*runtime_, R"({"url":"https://testproject.supabase.co","publishableKey":"sb_publishable_test"})",
                                         backend::NetworkOverride{by_name, tls_});
  ASSERT_TRUE(wrong_host);
  EXPECT_EQ(start_call(kId, signup, wrong_host->get())->get().text, rejection(CommandError::network));
  g_object_unref(by_name);

  EXPECT_TRUE(fake_.received().empty());
  // The same request succeeds with the fixture's own backend, so the two failures above come from
  // the TLS setup and not from the request.
  EXPECT_TRUE(call(signup).ok);
}

TEST_F(Proxy, TimeLimits) {
  const std::string project = R"({"url":"https://testproject.supabase.co","publishableKey":"sb_publishable_test"})";
  const auto signup = make_request("POST", "/auth/v1/signup", "", {}, b64("{}"));

  // A peer that accepts and never speaks TLS is given up after the connect limit.
  GSocketListener* listener = g_socket_listener_new();
  // Nothing takes connections off this listener. The system completes the TCP connect by itself,
  // and the client then waits for a handshake that does not come.
  const guint16 port = g_socket_listener_add_any_inet_port(listener, nullptr, nullptr);
  GSocketConnectable* silent = g_network_address_new("127.0.0.1", port);
  // With 300 ms to connect and 60 seconds for the whole request, the connect limit is the one that
  // ends this call.
  auto stalled = backend::new_backend(*runtime_, project, backend::NetworkOverride{silent, tls_},
                                      backend::ClientLimits{std::chrono::milliseconds(300), std::chrono::seconds(60)});
  ASSERT_TRUE(stalled);
  EXPECT_EQ(start_call(kId, signup, stalled->get())->get().text, rejection(CommandError::network));

  // The connect limit ends with the connection: a slow answer is fine within the request limit. The
  // limit leaves room for a TLS handshake on a loaded machine.
  fake_.set_handler([](const Received&) {
    Reply reply{200, {}, "{}"};
    // The delay is longer than the connect limit of 2 seconds used below, so the call would fail
    // if that timer kept running after the handshake.
    reply.delay = std::chrono::milliseconds(2500);
    return reply;
  });
  auto slow_connect = backend::new_backend(*runtime_, project, backend::NetworkOverride{fake_.address(), tls_},
                                           backend::ClientLimits{std::chrono::seconds(2), std::chrono::seconds(60)});
  ASSERT_TRUE(slow_connect);
  EXPECT_TRUE(start_call(kId, signup, slow_connect->get())->get().ok);

  // The request limit covers the whole call.
  auto short_request = backend::new_backend(*runtime_, project, backend::NetworkOverride{fake_.address(), tls_},
                                            backend::ClientLimits{std::chrono::seconds(60), std::chrono::milliseconds(300)});
  ASSERT_TRUE(short_request);
  // The handler still waits 2500 ms, well over the request limit of 300 ms, while the connect
  // limit of 60 seconds is too far off to matter.
  EXPECT_EQ(start_call(kId, signup, short_request->get())->get().text, rejection(CommandError::network));

  // The listener has to stay open until the stalled call has ended. Closed earlier, the connect
  // would be refused and the call would fail for a different reason.
  g_socket_listener_close(listener);
  g_object_unref(listener);
  g_object_unref(silent);
}

TEST_F(Proxy, CancelEndsAStalledCall) {
  auto [access, refresh] = signed_in(fake_jwt("rider"), "real-refresh");
  fake_.set_handler([](const Received&) {
    Reply reply{200, {}, "["};
    // One byte of the declared 100 is sent, so the call is left waiting in the middle of its body.
    reply.mode = Reply::Body::stalled;
    reply.declared_length = 100;
    return reply;
  });
  auto pending = start_call(kId, make_request("GET", "/rest/v1/rides", "", {{"authorization", "Bearer " + access}}));
  // Cancelling before the request arrives would test a call that had not been sent yet, so the
  // test first waits until the server has seen it.
  ASSERT_TRUE(wait_until([&] { return fake_.received().size() == 1; }));
  EXPECT_EQ(pending->future.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);

  EXPECT_EQ(*backend::cancel_call(*backend_, kId), Json(nullptr));
  EXPECT_EQ(pending->get().text, rejection(CommandError::cancelled));
  // Cancelling an id that is no longer pending gives the same null as a real cancel, so a caller
  // that loses the race with the answer sees no error. Only a malformed id is invalid.
  EXPECT_EQ(*backend::cancel_call(*backend_, kId), Json(nullptr));
  EXPECT_EQ(backend::cancel_call(*backend_, "nope").error(), CommandError::invalid);

  // The id is free again.
  fake_.set_handler([](const Received&) { return Reply{200, {}, "[]"}; });
  EXPECT_TRUE(call(make_request("GET", "/rest/v1/rides", "", {{"authorization", "Bearer " + access}}), kId).ok);
}

// The host lets go of its states while quitting; a call still in flight must not outlive them.
TEST_F(Proxy, APendingCallKeepsItsStatesUntilItAnswers) {
  const std::string project = R"({"url":"https://testproject.supabase.co","publishableKey":"sb_publishable_test"})";
  fake_.set_handler([](const Received&) {
    Reply reply{200, {}, ""};
    reply.mode = Reply::Body::stalled;
    reply.declared_length = 10;
    return reply;
  });
  // The request limit of 500 ms is what ends this call, since the server stalls and nobody
  // cancels.
  auto limited = backend::new_backend(*runtime_, project, backend::NetworkOverride{fake_.address(), tls_},
                                      backend::ClientLimits{std::chrono::seconds(60), std::chrono::milliseconds(500)});
  ASSERT_TRUE(limited);
  std::shared_ptr<backend::Backend> state = *limited;
  auto pending = start_call(kId, make_request("POST", "/auth/v1/signup", "", {}, b64("{}")), state.get());
  // The call must be in flight before the owners let go, or the test would not cover a running
  // call.
  ASSERT_TRUE(wait_until([&] { return fake_.received().size() == 1; }));
  std::weak_ptr<backend::Backend> watched = state;
  state.reset();
  // limited holds its own reference beside state. Overwriting it with an error drops that one too;
  // otherwise watched could not expire.
  limited = Err(std::string("released"));
  vault_.reset();
  EXPECT_EQ(pending->get().text, rejection(CommandError::network));
  // The last reference may go shortly after the answer is delivered, so expiry is waited for and
  // not checked once.
  EXPECT_TRUE(wait_until([&] { return watched.expired(); }));
}

TEST_F(Proxy, AtMostSixtyFourPendingCalls) {
  auto [access, refresh] = signed_in(fake_jwt("rider"), "real-refresh");
  fake_.set_handler([](const Received&) {
    Reply reply{200, {}, ""};
    reply.mode = Reply::Body::stalled;
    reply.declared_length = 10;
    return reply;
  });
  const auto get = make_request("GET", "/rest/v1/rides", "", {{"authorization", "Bearer " + access}});
  std::vector<std::string> ids;
  std::vector<std::shared_ptr<AwaitedResolver>> calls;
  for (int i = 0; i < 64; ++i) {
    // A UUID in text form has 36 characters, and the array needs one more for the closing zero.
    char id[37];
    // The fixed part has 24 characters and the counter fills the last 12, so i = 3 ends in
    // 000000000003 and each id is different.
    std::snprintf(id, sizeof id, "6f1c0e52-6f0e-4d55-9d2a-%012d", i);
    ids.emplace_back(id);
    calls.push_back(start_call(id, get));
  }
  // All 64 requests must be at the server together, which also shows that the transport does not
  // queue some of them behind a smaller connection limit.
  ASSERT_TRUE(wait_until([&] { return fake_.received().size() == 64; }));
  EXPECT_EQ(start_call("6f1c0e52-6f0e-4d55-9d2a-999999999999", get)->get().text, rejection(CommandError::busy));
  // An id already pending, also in another text form, is busy.
  EXPECT_EQ(start_call("{" + ids[3] + "}", get)->get().text, rejection(CommandError::busy));
  // The stalled answers do not finish by themselves, so each call is cancelled and then collected.
  for (const auto& id : ids) EXPECT_TRUE(backend::cancel_call(*backend_, id));
  for (auto& pending : calls) EXPECT_EQ(pending->get().text, rejection(CommandError::cancelled));
}

}  // namespace
}  // namespace corvanta::testing
