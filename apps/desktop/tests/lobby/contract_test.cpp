/*
 * Replays the recorded page frames through one lobby socket against the fake server and compares
 * what arrives with what was sent. Sending starts once the channel has been told that the socket
 * is open. The frames go out one at a time, each waiting for the one before, so that every
 * received text can be matched to its frame.
 */
#include <mutex>

#include "../backend/backend_fixture.h"
#include "common/channel.h"
#include "lobby/commands.h"
#include "support/backend_requests.h"

namespace corvanta::testing {
namespace {

constexpr const char* kSocket = "8b1c0e52-6f0e-4d55-9d2a-6c9f3f1f0a07";

class OpenedChannel : public Channel {
 public:
  void send(const Json& message) override {
    std::lock_guard<std::mutex> hold(mutex_);
    if (message == Json{{"kind", "open"}}) opened_ = true;
  }
  bool opened() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  bool opened_ = false;
};

using LobbyContract = BackendFixture;

TEST_F(LobbyContract, EveryRecordedFrameIsAcceptedAndRewritten) {
  const std::string real = fake_jwt("rider");
  auto [access, refresh] = signed_in(real, "r");
  auto lobby = lobby::make_lobby(*runtime_);
  auto channel = std::make_shared<OpenedChannel>();
  ASSERT_TRUE(lobby::lobby_open(*lobby, *backend_, kSocket, channel));
  ASSERT_TRUE(wait_until([&] { return channel->opened(); }));
  const Json frames = backend_requests_fixture()["frames"];
  ASSERT_FALSE(frames.empty());
  std::size_t sent = 0;
  for (const Json& frame : frames) {
    const std::string text = fill_placeholders(frame.dump(), access, refresh);
    ASSERT_TRUE(lobby::lobby_send(*lobby, *vault_, kSocket, text)) << text;
    ++sent;
    // The text may reach the server after lobby_send has returned. Waiting until the server holds
    // as many texts as were sent makes back() the rewrite of this frame and not of an earlier one.
    ASSERT_TRUE(wait_until([&] { return fake_.socket_texts().size() == sent; })) << text;
    const Json rewritten = Json::parse(fake_.socket_texts().back());
    EXPECT_EQ(rewritten["topic"], frame["topic"]) << text;
    EXPECT_EQ(rewritten["event"], frame["event"]) << text;
    EXPECT_EQ(rewritten["ref"], frame["ref"]) << text;
    if (frame["payload"].contains("access_token")) {
      EXPECT_EQ(rewritten["payload"]["access_token"], real) << text;
    } else {
      // Without a token field there is nothing to exchange, so the handle must not appear anywhere
      // in the text.
      EXPECT_EQ(rewritten.dump().find(access), std::string::npos) << text;
    }
  }
  lobby.reset();
}

}  // namespace
}  // namespace corvanta::testing
