/*
 * Drives the lobby commands against a fake WebSocket server and follows one connection from open
 * to closed. Commands give their result at once, while the connection reports its progress through
 * the channel, so the tests wait on the channel or on the server's records before they compare.
 * The lobby holds one socket at a time, and opening another id replaces it. The cases cover
 * filtering, size limits, closing, a poisoned lock and a full queue.
 */
#include <mutex>

#include "../backend/backend_fixture.h"
#include "common/channel.h"
#include "lobby/commands.h"
#include "lobby/messages.h"
#include "lobby/socket_task.h"

namespace corvanta::testing {
namespace {

constexpr const char* kSocket = "8b1c0e52-6f0e-4d55-9d2a-6c9f3f1f0a01";
constexpr const char* kSecond = "8b1c0e52-6f0e-4d55-9d2a-6c9f3f1f0a02";
const std::string kTopic = "realtime:corvanta-lobby-" + std::string(64, 'c');

// Keeps every message in order of arrival. The mutex is there because messages can arrive on
// another thread while the test polls.
class RecordingChannel : public Channel {
 public:
  void send(const Json& message) override {
    std::lock_guard<std::mutex> hold(mutex_);
    messages_.push_back(message);
  }
  // Returns a copy made under the lock, so the caller can walk through it while further messages
  // are added.
  std::vector<Json> messages() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return messages_;
  }
  bool saw(const Json& wanted) const {
    // Reads through messages(), which takes the lock itself. Holding mutex_ here as well would
    // deadlock, because std::mutex is not recursive.
    for (const auto& message : messages()) {
      if (message == wanted) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Json> messages_;
};

const Json kOpen{{"kind", "open"}};
const Json kClosed{{"kind", "closed"}};

std::string heartbeat(int ref) { return R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":")" + std::to_string(ref) + R"("})"; }

std::string join(const std::string& handle) {
  // The handle is pasted in unescaped, so it must not contain quotes or backslashes.
  return R"({"topic":")" + kTopic + R"(","event":"phx_join","ref":"1","join_ref":"1","payload":{"access_token":")" +
         handle + R"(","config":{"private":true,"presence":{"enabled":true,"key":"k"}}}})";
}

// A relayable frame of exactly `size` bytes.
std::string system_frame(std::size_t size) {
  const std::string head = R"({"event":"system","payload":")";
  // The head takes 29 bytes and the closing quote and brace take 2, so a size of 100 gives 69 fill
  // characters and 29 + 69 + 2 = 100. A size below 31 would wrap around in the unsigned
  // subtraction.
  return head + std::string(size - head.size() - 2, 'x') + R"("})";
}

class LobbySocket : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    lobby_ = lobby::make_lobby(*runtime_);
  }
  void TearDown() override {
    // The lobby was made from the fixture's runtime, so it goes first, in the reverse order of
    // SetUp.
    lobby_.reset();
    BackendFixture::TearDown();
  }

  std::shared_ptr<RecordingChannel> open(const char* id, backend::Backend* backend = nullptr) {
    auto channel = std::make_shared<RecordingChannel>();
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns one.
    EXPECT_TRUE(lobby::lobby_open(*lobby_, backend != nullptr ? *backend : *backend_, id, channel));
    return channel;
  }

  std::shared_ptr<lobby::Lobby> lobby_;
};

TEST_F(LobbySocket, RelaysRewrittenMessagesAndFiltersFrames) {
  const std::string real = fake_jwt("rider");
  auto [access, refresh] = signed_in(real, "r");
  auto channel = open(kSocket);
  ASSERT_TRUE(wait_until([&] { return channel->saw(kOpen); }));
  const auto handshake = fake_.socket_handshakes().at(0);
  EXPECT_EQ(handshake.path, "/realtime/v1/websocket");
  EXPECT_EQ(handshake.query, "apikey=sb_publishable_test&vsn=1.0.0");

  EXPECT_TRUE(lobby::lobby_send(*lobby_, *vault_, kSocket, heartbeat(1)));
  EXPECT_TRUE(lobby::lobby_send(*lobby_, *vault_, kSocket, join(access)));
  // Both refusals come back from the call itself and put nothing on the wire, which is why the
  // server is expected to hold exactly two texts afterwards. An unknown handle gives credential,
  // an id that is not the open socket gives cancelled.
  EXPECT_EQ(lobby::lobby_send(*lobby_, *vault_, kSocket, join("unknown")).error(), CommandError::credential);
  EXPECT_EQ(lobby::lobby_send(*lobby_, *vault_, kSecond, heartbeat(2)).error(), CommandError::cancelled);
  ASSERT_TRUE(wait_until([&] { return fake_.socket_texts().size() == 2; }));
  EXPECT_EQ(fake_.socket_texts()[0], R"({"event":"heartbeat","join_ref":null,"payload":{},"ref":"1","topic":"phoenix"})");
  EXPECT_EQ(fake_.socket_texts()[1],
            R"({"event":"phx_join","join_ref":"1","payload":{"access_token":")" + real +
                R"(","config":{"broadcast":{"ack":false,"self":false},"postgres_changes":[],"presence":{"enabled":true,)"
                R"("key":""},"private":true}},"ref":"1","topic":")" + kTopic + R"("})");

  const std::string state = R"({"event":"presence_state","payload":{},"ref":null,"topic":")" + kTopic + R"("})";
  // The two frames to be ignored go first. If either were relayed, it would take the place at
  // index 1 where the presence state is expected.
  fake_.socket_send_text(R"({"event":"broadcast","payload":{"x":1}})");
  fake_.socket_send_text(R"({"event":"postgres_changes"})");
  fake_.socket_send_text(state);
  ASSERT_TRUE(wait_until([&] { return channel->messages().size() == 2; }));
  EXPECT_EQ(channel->messages()[1], (Json{{"data", state}, {"kind", "message"}}));
  // A frame of exactly the limit still passes; the tests below send one byte more and see the
  // connection end.
  const std::string largest = system_frame(lobby::LOBBY_INCOMING_LIMIT);
  fake_.socket_send_text(largest);
  ASSERT_TRUE(wait_until([&] { return channel->messages().size() == 3; }));
  EXPECT_EQ(channel->messages()[2], (Json{{"data", largest}, {"kind", "message"}}));

  fake_.socket_send_text(R"({"event":"phx_reply","payload":{"response":{"access_token":"leak"}}})");
  ASSERT_TRUE(wait_until([&] { return channel->saw(kClosed); }));
  // The four are open, the presence state, the largest frame and closed. The reply with the token
  // ended the connection without being relayed.
  EXPECT_EQ(channel->messages().size(), 4u);
  // A connection ended by a bad frame still answers to its id, with busy, whereas an id that is
  // not current gets cancelled.
  EXPECT_EQ(lobby::lobby_send(*lobby_, *vault_, kSocket, heartbeat(3)).error(), CommandError::busy);
}

TEST_F(LobbySocket, FramesThatEndTheConnection) {
  // Each entry must end the connection without relaying anything. The two oversized frames lie one
  // byte above different limits, the one for relaying and the one for reading.
  const std::vector<std::function<void()>> endings = {
      [&] { fake_.socket_send_text("not json"); },
      [&] { fake_.socket_send_binary("\x01\x02"); },
      [&] { fake_.socket_send_text(system_frame(lobby::LOBBY_INCOMING_LIMIT + 1)); },
      [&] { fake_.socket_send_text(system_frame(lobby::LOBBY_READ_LIMIT + 1)); },
      [&] { fake_.socket_close(); },
  };
  for (std::size_t i = 0; i < endings.size(); ++i) {
    auto channel = open(kSocket);
    ASSERT_TRUE(wait_until([&] { return channel->saw(kOpen) && fake_.open_sockets() == 1; })) << i;
    endings[i]();
    ASSERT_TRUE(wait_until([&] { return channel->saw(kClosed); })) << i;
    EXPECT_EQ(channel->messages(), (std::vector<Json>{kOpen, kClosed})) << i;
    // The next round opens the same id again and waits for exactly one open socket. Without this
    // wait the socket of the past round could satisfy that condition.
    ASSERT_TRUE(wait_until([&] { return fake_.open_sockets() == 0; })) << i;
  }
}

TEST_F(LobbySocket, EveryFrameOverTheLimitIsAnsweredWithACloseFrameWithoutACode) {
  for (const std::size_t size : {lobby::LOBBY_INCOMING_LIMIT + 1, lobby::LOBBY_INCOMING_LIMIT + 2, std::size_t{1'000'000}}) {
    // The fake server collects close codes across the rounds, so each round waits for one more
    // than there were at its start.
    const std::size_t closes = fake_.socket_close_codes().size();
    auto channel = open(kSocket);
    ASSERT_TRUE(wait_until([&] { return channel->saw(kOpen) && fake_.open_sockets() == 1; })) << size;
    fake_.socket_send_text(system_frame(size));
    ASSERT_TRUE(wait_until([&] { return channel->saw(kClosed); })) << size;
    EXPECT_EQ(channel->messages(), (std::vector<Json>{kOpen, kClosed})) << size;
    ASSERT_TRUE(wait_until([&] { return fake_.socket_close_codes().size() == closes + 1; })) << size;
    // This constant is libsoup's value for a close frame that carried no status code.
    EXPECT_EQ(fake_.socket_close_codes().back(), SOUP_WEBSOCKET_CLOSE_NO_STATUS) << size;
  }
}

TEST_F(LobbySocket, ReplacingAndClosing) {
  auto first = open(kSocket);
  ASSERT_TRUE(wait_until([&] { return first->saw(kOpen); }));
  auto second = open(kSecond);
  // Opening the second id closes the first connection, whose channel hears about it although
  // nobody called lobby_close.
  ASSERT_TRUE(wait_until([&] { return first->saw(kClosed) && second->saw(kOpen); }));
  EXPECT_EQ(first->messages(), (std::vector<Json>{kOpen, kClosed}));
  EXPECT_EQ(lobby::lobby_send(*lobby_, *vault_, kSocket, heartbeat(1)).error(), CommandError::cancelled);

  // Closing an id that has already been replaced succeeds with null and must leave the current
  // socket alone, which the next send proves.
  EXPECT_EQ(*lobby::lobby_close(*lobby_, kSocket), Json(nullptr));
  EXPECT_TRUE(lobby::lobby_send(*lobby_, *vault_, kSecond, heartbeat(1)));
  EXPECT_EQ(*lobby::lobby_close(*lobby_, kSecond), Json(nullptr));
  ASSERT_TRUE(wait_until([&] { return second->saw(kClosed); }));
  EXPECT_EQ(second->messages(), (std::vector<Json>{kOpen, kClosed}));
  // Both sockets were closed by the host with a close frame that carries no code.
  ASSERT_TRUE(wait_until([&] { return fake_.socket_close_codes().size() == 2; }));
  EXPECT_EQ(fake_.socket_close_codes(), (std::vector<int>{SOUP_WEBSOCKET_CLOSE_NO_STATUS, SOUP_WEBSOCKET_CLOSE_NO_STATUS}));
  EXPECT_EQ(lobby::lobby_send(*lobby_, *vault_, kSecond, heartbeat(2)).error(), CommandError::cancelled);
  // An id of the wrong form is invalid in all three commands, unlike a well-formed id without a
  // socket, which gave cancelled just above.
  EXPECT_EQ(lobby::lobby_close(*lobby_, "nope").error(), CommandError::invalid);
  EXPECT_EQ(lobby::lobby_send(*lobby_, *vault_, "nope", heartbeat(2)).error(), CommandError::invalid);
  EXPECT_EQ(lobby::lobby_open(*lobby_, *backend_, "nope", second).error(), CommandError::invalid);
}

TEST_F(LobbySocket, ABrokenLockAnswersBusy) {
  // Every command has to go through this lock, so after poisoning it open, send and close all
  // answer busy rather than throw or hang.
  lobby_->slot().lock()->poison();
  auto channel = std::make_shared<RecordingChannel>();
  EXPECT_EQ(lobby::lobby_open(*lobby_, *backend_, kSocket, channel).error(), CommandError::busy);
  EXPECT_EQ(lobby::lobby_send(*lobby_, *vault_, kSocket, heartbeat(1)).error(), CommandError::busy);
  EXPECT_EQ(lobby::lobby_close(*lobby_, kSocket).error(), CommandError::busy);
}

TEST_F(LobbySocket, QueueHoldsSixteenWhileTheSocketIsStalled) {
  // A listener that accepts and never answers keeps the socket connecting.
  GSocketListener* listener = g_socket_listener_new();
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the system choose a free port; the address actually taken comes back in bound.
  GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
  GSocketAddress* bound = nullptr;
  ASSERT_TRUE(g_socket_listener_add_address(listener, any, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr,
                                            reinterpret_cast<GSocketAddress**>(&bound), nullptr));
  const auto port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  GSocketConnectable* stalled = g_network_address_new("127.0.0.1", port);
  // The override leads the connection to the stalled listener in place of the host named in the
  // project.
  auto made = backend::new_backend(*runtime_, R"({"url":"https://testproject.supabase.co","publishableKey":"sb_publishable_test"})",
                                   backend::NetworkOverride{stalled, tls_});
  ASSERT_TRUE(made);

  auto channel = open(kSocket, made->get());
  // Refs 0 to 15 fill the queue, so the seventeenth message, with ref 16, is refused with busy.
  // The channel stays empty because the connection never opened.
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(lobby::lobby_send(*lobby_, *vault_, kSocket, heartbeat(i))) << i;
  EXPECT_EQ(lobby::lobby_send(*lobby_, *vault_, kSocket, heartbeat(16)).error(), CommandError::busy);
  EXPECT_TRUE(channel->messages().empty());

  EXPECT_TRUE(lobby::lobby_close(*lobby_, kSocket));
  // Ends the pending connection before the listener is released. TearDown resets the pointer
  // again, which does nothing on an empty one.
  lobby_.reset();
  g_socket_listener_close(listener);
  g_object_unref(listener);
  g_object_unref(stalled);
  g_object_unref(bound);
  g_object_unref(any);
  g_object_unref(loopback);
}

}  // namespace
}  // namespace corvanta::testing
