#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gio/gio.h>

namespace corvanta::testing {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Received {
  std::string method;
  std::string path;
  std::string query;  // as sent, still percent-encoded
  Headers headers;    // names in lower case, in arrival order
  std::string body;

  std::optional<std::string> header(const std::string& name) const;
};

struct Reply {
  enum class Body {
    whole,    // the body with its length
    chunked,  // the body in chunked encoding, in pieces of `chunk` bytes
    stalled,  // the head (with `declared_length`) and the body, then nothing more
    reset,    // the connection is dropped without an answer
  };
  unsigned status = 200;
  Headers headers;
  std::string body;
  Body mode = Body::whole;
  std::size_t chunk = 1024;
  std::optional<std::uint64_t> declared_length;
  std::chrono::milliseconds delay{0};
};

// An HTTPS server on 127.0.0.1 (port 0) with the test certificate, on its own thread: answers
// every HTTP request through a scripted handler and serves a Phoenix-style WebSocket at
// "/realtime/v1/websocket". Records what it receives.
class FakeBackend {
 public:
  using Handler = std::function<Reply(const Received&)>;
  // Called on the server thread for each text frame; the texts returned are sent back.
  using SocketScript = std::function<std::vector<std::string>(const std::string& text)>;

  FakeBackend();
  ~FakeBackend();
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;

  unsigned port() const;
  // 127.0.0.1 and the port, for the client's network override (borrowed).
  GSocketConnectable* address() const;

  void set_handler(Handler handler);
  std::vector<Received> received() const;
  // HTTP requests answered so far, a delayed one once its delay ran out (a reset counts).
  std::size_t answered() const;

  void set_socket_script(SocketScript script);
  // Frames received on all sockets, in order, and the handshake requests.
  std::vector<std::string> socket_texts() const;
  std::vector<Received> socket_handshakes() const;
  std::size_t open_sockets() const;
  // The close code each finished socket received from the client, in order.
  std::vector<int> socket_close_codes() const;
  // On the newest socket: send a text or binary frame, or close it.
  void socket_send_text(const std::string& text);
  void socket_send_binary(const std::string& bytes);
  void socket_close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Polls `done` every few milliseconds until it holds or `limit` passes.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace corvanta::testing
