/*
 * Runs provider sign-ins end to end against the callback server on loopback port 55331 and the
 * fixture's fake backend. A test gives FakeBrowser a script, usually installs a token handler on
 * the fake, and calls start, which spawns the attempt on the runtime. The attempt opens the
 * browser, whose thread then sends raw HTTP to the path found in redirect_to, and the awaited
 * resolver brings the final answer back to the test. The id and the port are shared between
 * attempts, so an attempt must have answered before another one that is meant to run is started.
 */
#include <cerrno>
#include <mutex>
#include <thread>

#include "../backend/backend_fixture.h"
#include "backend/url_encoding.h"
#include "platform/url_launcher.h"
#include "provider/callback.h"
#include "provider/commands.h"

namespace corvanta::testing {
namespace {

using provider::Provider;

// Default id of an attempt; the cancel tests hand the same value to cancel_call to reach the
// attempt that start launched.
constexpr const char* kId = "7a1c0e52-6f0e-4d55-9d2a-6c9f3f1f0a02";

// Sends one raw request to the callback server and reads the whole reply.
std::string browser_request(const std::string& raw) {
  GSocketClient* client = g_socket_client_new();
  // Bounds the connect and the reads to five seconds each, so a server that stays silent cannot
  // hang the script thread and the join that waits for it.
  g_socket_client_set_timeout(client, 5);
  // A proxy configured on the machine must not get between the test and the loopback server.
  g_socket_client_set_enable_proxy(client, FALSE);
  GSocketConnection* connection = g_socket_client_connect_to_host(client, "127.0.0.1", 55331, nullptr, nullptr);
  g_object_unref(client);
  // A marker distinct from the empty string, which means that a connection was made but nothing
  // came back.
  if (connection == nullptr) return "<no connection>";
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  g_output_stream_write_all(out, raw.data(), raw.size(), nullptr, nullptr, nullptr);
  std::string reply;
  char buffer[4096];
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  for (int reads = 0; reads < 100; ++reads) {
    const gssize got = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
    // Zero is the end of the stream and a negative value an error or the timeout; both keep what
    // was read so far, so a full reply depends on the server closing the connection.
    if (got <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(got));
  }
  g_object_unref(connection);
  return reply;
}

// Builds a complete request head, blank line included. The default host equals the authority in
// redirect_to, and a test passes another one to have the request refused.
std::string callback_head(const std::string& target, const std::string& host = "127.0.0.1:55331") {
  return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: test\r\n\r\n";
}

// The system browser of the tests: records the address and runs a script against the callback
// server on its own thread, as a browser would after the provider's pages.
class FakeBrowser : public platform::UrlLauncher {
 public:
  using Script = std::function<void(const std::string& callback_path)>;

  // With launches false, open reports a failed launch and the script does not run.
  explicit FakeBrowser(Script script, bool launches = true) : script_(std::move(script)), launches_(launches) {}
  // The thread uses script_ and this object, and destroying a joinable std::thread would terminate
  // the process.
  ~FakeBrowser() override { join(); }

  // Waits for the script to finish.
  void join() {
    // Not joinable before a launch or after an earlier join, so a test may join and the destructor
    // may do so again.
    if (thread_.joinable()) thread_.join();
  }

  void open(const std::string& url, std::function<void(bool)> done) override {
    {
      // The address is written on the thread that opens the browser and read by the test and by
      // the token handler.
      std::lock_guard<std::mutex> hold(mutex_);
      url_ = url;
    }
    // GLib takes a plain function and a data pointer, so the callback is boxed on the heap and
    // deleted by the destroy notify. If this thread owns the context, GLib runs it right here, so
    // done may fire before the script thread starts.
    auto* boxed = new std::function<void()>([done = std::move(done), launches = launches_] { done(launches); });
    g_main_context_invoke_full(
        g_main_context_get_thread_default(), G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          // Ends the source after one run; another value would call done again.
          return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    if (!launches_) return;
    std::string path;
    for (const auto& [name, value] : backend::form_decode(url.substr(url.find('?') + 1))) {
      if (name == "redirect_to") path = value.substr(std::string("http://127.0.0.1:55331").size());
    }
    thread_ = std::thread([this, path] { script_(path); });
  }

  std::string url() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return url_;
  }
  backend::FormPairs query() const {
    // Without a question mark find gives npos, and adding one wraps to 0, so the whole address is
    // decoded.
    const std::string address = url();
    return backend::form_decode(address.substr(address.find('?') + 1));
  }
  std::string pair(const std::string& wanted) const {
    // The first pair of that name wins; a missing name gives an empty string.
    for (const auto& [name, value] : query()) {
      if (name == wanted) return value;
    }
    return "";
  }

 private:
  Script script_;
  bool launches_;
  mutable std::mutex mutex_;
  std::string url_;
  std::thread thread_;
};

class SignIn : public BackendFixture {
 protected:
  // Returns before the attempt has run. The browser is held by reference and must outlive the
  // attempt, and backend_ and vault_ are dereferenced when the task runs, so a test may not reset
  // them before that.
  std::shared_ptr<AwaitedResolver> start(FakeBrowser& browser, Provider which = Provider::google,
                                         const std::string& id = kId) {
    auto awaited = std::make_shared<AwaitedResolver>();
    auto resolver = std::make_shared<Resolver>(awaited->make(CommandError::network));
    runtime_->spawn([this, &browser, which, id, resolver] {
      provider::provider_sign_in(*backend_, *vault_, id, which, browser, std::move(*resolver));
    });
    return awaited;
  }

  // The token endpoint of the fake: checks the PKCE pair against the challenge the browser saw.
  void serve_exchange(FakeBrowser& browser, unsigned status = 200) {
    fake_.set_handler([this, &browser, status](const Received& request) {
      if (request.path != "/auth/v1/token" || request.query != "grant_type=pkce") return Reply{404, {}, ""};
      auto body = parse_json(request.body);
      if (!body || (*body)["auth_code"] != "the-code") return Reply{400, {}, R"({"error":"bad code"})"};
      const std::string verifier = (*body)["code_verifier"].get<std::string>();
      // Hashing the verifier again shows that the secret sent here belongs to the challenge in the
      // opened address.
      if (base64url_encode(sha256(as_bytes(verifier))) != browser.pair("code_challenge")) {
        return Reply{400, {}, R"({"error":"pkce"})"};
      }
      // Kept so that a test can rebuild the exact request body, since the verifier is not known
      // beforehand.
      exchanged_verifier_ = verifier;
      // The status applies only to a request that passed the checks above; with 400 the body still
      // carries tokens, which the attempt must ignore.
      return Reply{status,
                   {{"content-type", "application/json"}},
                   R"({"access_token":")" + real_ + R"(","refresh_token":"real-refresh","provider_token":"g","user":{}})"};
    });
  }

  // The access token the fake hands out; the test looks it up in the vault through the handle in
  // the answer.
  const std::string real_ = fake_jwt("rider");
  std::string exchanged_verifier_;
};

// The first three requests each break one rule: a wrong path, localhost as host, and POST as
// method. Two of them carry the right code, so accepting them would complete the attempt too
// early.
TEST_F(SignIn, CompletesWithHandlesAfterIgnoringStrayRequests) {
  std::vector<std::string> replies;
  FakeBrowser browser([&](const std::string& path) {
    replies.push_back(browser_request(callback_head("/favicon.ico")));
    replies.push_back(browser_request(callback_head(path + "?code=the-code", "localhost:55331")));
    replies.push_back(browser_request("POST " + path + "?code=the-code HTTP/1.1\r\nHost: 127.0.0.1:55331\r\n\r\n"));
    replies.push_back(browser_request(callback_head(path + "?code=the-code&state=s")));
  });
  serve_exchange(browser);
  auto answered = start(browser)->get();
  ASSERT_TRUE(answered.ok) << answered.text;
  const Json result = answered.json();
  EXPECT_EQ(result["kind"], "session");
  // Just the kind and the two handles; provider_token and user from the exchange must not pass
  // through.
  EXPECT_EQ(result.size(), 3u);
  EXPECT_EQ(vault::bearer_for_access_handle(*vault_, result["access_token"].get<std::string>())->view(), real_);
  EXPECT_EQ(vault::refresh_for_refresh_handle(*vault_, result["refresh_token"].get<std::string>())->view(),
            "real-refresh");

  // The attempt can answer while the script is still reading its last reply, so replies is
  // complete only after the join.
  browser.join();
  const std::string not_found = provider::callback_reply(provider::CallbackOutcome::Kind::bad);
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0], not_found);
  EXPECT_EQ(replies[1], not_found);
  EXPECT_EQ(replies[2], not_found);
  EXPECT_EQ(replies[3], provider::callback_reply(provider::CallbackOutcome::Kind::code));

  const auto sent = fake_.received();
  // A single exchange, so the stray requests caused none.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].header("apikey"), "sb_publishable_test");
  EXPECT_EQ(sent[0].header("content-type"), "application/json");
  EXPECT_EQ(sent[0].body, R"({"auth_code":"the-code","code_verifier":")" + exchanged_verifier_ + R"("})");
  EXPECT_FALSE(sent[0].header("authorization"));
}

TEST_F(SignIn, AuthorizeAddressNamesProviderAndCallback) {
  FakeBrowser browser([](const std::string& path) { browser_request(callback_head(path + "?error=access_denied")); });
  auto answered = start(browser, Provider::apple)->get();
  EXPECT_EQ(answered.text, R"({"kind":"cancelled"})");
  const std::string url = browser.url();
  EXPECT_TRUE(url.starts_with(std::string(kTestProjectUrl) + "/auth/v1/authorize?provider=apple&redirect_to=")) << url;
  const auto pairs = browser.query();
  // provider, redirect_to, code_challenge and code_challenge_method, with the order checked as
  // well.
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[2].first, "code_challenge");
  EXPECT_EQ(pairs[3], (std::pair<std::string, std::string>{"code_challenge_method", "s256"}));
  EXPECT_TRUE(fake_.received().empty());
}

// An error next to a code wins: the attempt is cancelled, yet the browser gets the same page as
// after a success.
TEST_F(SignIn, ProviderErrorShowsThePageAndCancels) {
  std::string reply;
  FakeBrowser browser(
      [&](const std::string& path) { reply = browser_request(callback_head(path + "?code=the-code&error=denied")); });
  auto answered = start(browser)->get();
  EXPECT_EQ(answered.text, R"({"kind":"cancelled"})");
  browser.join();
  EXPECT_EQ(reply, provider::callback_reply(provider::CallbackOutcome::Kind::code));
}

// The host lets go of its states while quitting; an attempt still waiting must not outlive them.
TEST_F(SignIn, AnAttemptKeepsItsStatesUntilItAnswers) {
  std::promise<void> released;
  std::shared_future<void> states_gone = released.get_future().share();
  FakeBrowser browser([states_gone](const std::string& path) {
    // Holds the callback back until the test has dropped its own references.
    states_gone.wait();
    browser_request(callback_head(path + "?error=access_denied"));
  });
  auto pending = start(browser);
  // An address shows that the task has already dereferenced both states; resetting them sooner
  // would leave it a null pointer.
  ASSERT_TRUE(wait_until([&] { return !browser.url().empty(); }));
  std::weak_ptr<backend::Backend> watched = backend_;
  backend_.reset();
  vault_.reset();
  released.set_value();
  EXPECT_EQ(pending->get().text, R"({"kind":"cancelled"})");
  browser.join();
  // Polled, because the attempt may let go of the backend slightly after it has answered.
  EXPECT_TRUE(wait_until([&] { return watched.expired(); }));
}

TEST_F(SignIn, CancelWhileWaitingFreesThePort) {
  FakeBrowser browser([](const std::string&) {});
  auto pending = start(browser);
  ASSERT_TRUE(wait_until([&] { return !browser.url().empty(); }));

  // A second attempt cannot start while the first holds its id or the port.
  FakeBrowser second([](const std::string&) {});
  EXPECT_EQ(start(second, Provider::google, kId)->get().text, R"({"kind":"unavailable"})");
  EXPECT_EQ(start(second, Provider::google, "7a1c0e52-6f0e-4d55-9d2a-6c9f3f1f0a03")->get().text,
            R"({"kind":"unavailable"})");
  // The two refused starts must not have ended or answered the first attempt.
  EXPECT_EQ(pending->future.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

  EXPECT_TRUE(backend::cancel_call(*backend_, kId));
  EXPECT_EQ(pending->get().text, R"({"kind":"cancelled"})");
  // Polled as well, since the listener may close a little after the answer.
  ASSERT_TRUE(wait_until([] { return browser_request(callback_head("/")) == "<no connection>"; }));
}

TEST_F(SignIn, SilentConnectionsAreClosedAndTheAttemptWaitsOn) {
  std::string silent_reply;
  FakeBrowser browser([&](const std::string& path) {
    // The blank line that ends the head is left out, so the request never completes although its
    // request line holds a valid code.
    silent_reply = browser_request("GET " + path + "?code=the-code HTTP/1.1\r\nHost: 127.0.0.1:55331\r\n");
    browser_request(callback_head(path + "?code=the-code"));
  });
  serve_exchange(browser);
  auto answered = start(browser)->get();
  EXPECT_TRUE(answered.ok) << answered.text;
  EXPECT_EQ(answered.json()["kind"], "session");
  browser.join();
  EXPECT_EQ(silent_reply, "");
}

TEST_F(SignIn, CancelDuringTheExchangeCreatesNoHandles) {
  FakeBrowser browser([](const std::string& path) { browser_request(callback_head(path + "?code=the-code")); });
  fake_.set_handler([this](const Received&) {
    Reply reply{200, {}, R"({"access_token":")" + real_ + R"(","refresh_token":"r"})"};
    // Keeps the exchange open long enough for the cancel to arrive in the middle of it.
    reply.delay = std::chrono::milliseconds(1500);
    return reply;
  });
  auto pending = start(browser);
  ASSERT_TRUE(wait_until([&] { return fake_.received().size() == 1; }));
  EXPECT_TRUE(backend::cancel_call(*backend_, kId));
  EXPECT_EQ(pending->get().text, R"({"kind":"cancelled"})");
  // Waits for the late tokens to be sent; checking the cache before that would prove nothing.
  ASSERT_TRUE(wait_until([&] { return fake_.answered() == 1; }, std::chrono::seconds(20)));
  EXPECT_EQ(vault_->state().lock().value()->cache.size(), 0u);
}

// Each attempt is awaited before the next one starts, as they share an id and the port.
TEST_F(SignIn, FailuresOfTheExchangeAndTheBrowser) {
  FakeBrowser refused([](const std::string& path) { browser_request(callback_head(path + "?code=the-code")); });
  serve_exchange(refused, 400);
  EXPECT_EQ(start(refused)->get().text, rejection(CommandError::credential));

  FakeBrowser not_json([](const std::string& path) { browser_request(callback_head(path + "?code=the-code")); });
  fake_.set_handler([](const Received&) { return Reply{200, {}, "<html>"}; });
  EXPECT_EQ(start(not_json)->get().text, rejection(CommandError::invalid));

  FakeBrowser no_tokens([](const std::string& path) { browser_request(callback_head(path + "?code=the-code")); });
  // Valid JSON without tokens counts as a credential failure, while the unparsable body above
  // counts as invalid.
  fake_.set_handler([](const Received&) { return Reply{200, {}, R"({"user":{}})"}; });
  EXPECT_EQ(start(no_tokens)->get().text, rejection(CommandError::credential));

  FakeBrowser broken([](const std::string&) {}, false);
  EXPECT_EQ(start(broken)->get().text, rejection(CommandError::network));

  FakeBrowser unused([](const std::string&) {});
  EXPECT_EQ(start(unused, Provider::google, "nope")->get().text, rejection(CommandError::invalid));
}

TEST(ProviderDecoding, AcceptsTheTwoProviders) {
  EXPECT_EQ(*provider::decode_provider(Json("apple")), Provider::apple);
  EXPECT_EQ(*provider::decode_provider(Json("google")), Provider::google);
  // Names match by exact case, and a value that is not a string is refused.
  EXPECT_FALSE(provider::decode_provider(Json("Google")));
  EXPECT_FALSE(provider::decode_provider(Json(1)));
}

// Accept failures as GIO reports them: an aborted or interrupted accept keeps the attempt waiting.
TEST(SignInAccept, TransientFailuresKeepTheServerAccepting) {
  struct Case {
    GIOErrorEnum code;
    std::string message;
    bool transient;
  };
  // The code alone cannot decide: ECONNABORTED and EBADF both arrive here as G_IO_ERROR_FAILED and
  // differ only in the message. Building the text with g_strerror keeps the cases right in any
  // locale.
  const std::string prefix = "Error accepting connection: ";
  const Case cases[] = {
      {G_IO_ERROR_FAILED, prefix + g_strerror(ECONNABORTED), true},
      {G_IO_ERROR_FAILED, prefix + g_strerror(EINTR), true},
      {G_IO_ERROR_CONNECTION_CLOSED, prefix + g_strerror(ECONNRESET), true},
      {G_IO_ERROR_WOULD_BLOCK, prefix + g_strerror(EAGAIN), true},
      {G_IO_ERROR_FAILED, prefix + g_strerror(EBADF), false},
      {G_IO_ERROR_TOO_MANY_OPEN_FILES, prefix + g_strerror(EMFILE), false},
      {G_IO_ERROR_CANCELLED, "Operation was cancelled", false},
  };
  for (const Case& c : cases) {
    GError* error = g_error_new_literal(G_IO_ERROR, c.code, c.message.c_str());
    EXPECT_EQ(provider::transient_accept_error(error), c.transient) << c.message;
    g_error_free(error);
  }
}

}  // namespace
}  // namespace corvanta::testing
