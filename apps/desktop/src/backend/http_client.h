#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <libsoup/soup.h>

#include "common/bytes.h"
#include "common/result.h"

namespace corvanta::backend {

inline constexpr std::chrono::milliseconds BACKEND_CONNECT_TIMEOUT{12'000};
inline constexpr std::chrono::milliseconds BACKEND_REQUEST_TIMEOUT{90'000};

// Where connections go and which authorities are trusted. The product leaves both unset (the
// project host and the system's CA store); tests point them at loopback fakes and a test CA.
struct NetworkOverride {
  GSocketConnectable* remote = nullptr;
  GTlsDatabase* tls_database = nullptr;
};

struct ClientLimits {
  std::chrono::milliseconds connect = BACKEND_CONNECT_TIMEOUT;
  std::chrono::milliseconds request = BACKEND_REQUEST_TIMEOUT;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Answer {
  unsigned status = 0;
  HeaderList headers;  // the kept answer headers
  Bytes body;
};

// The one HTTP client of the backend: never follows redirects, bounds connecting and the whole
// call, verifies TLS and reads bodies only up to a cap.
class HttpClient {
 public:
  // Calls are made and answered on `context`.
  static std::shared_ptr<HttpClient> create(GMainContext* context, const NetworkOverride& network = {},
                                            ClientLimits limits = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  SoupSession* session() const noexcept { return session_; }
  GMainContext* context() const noexcept { return context_; }

  // Sends `message` (adopting the reference) from the client's context. `done` runs there once with
  // the answer or "network" (transport, TLS, a time limit, a redirect status, an answer over `cap`,
  // or `cancellable` cancelled).
  void send(SoupMessage* message, std::size_t cap, GCancellable* cancellable,
            std::function<void(Result<Answer>)> done);

 private:
  HttpClient(GMainContext* context, SoupSession* session, ClientLimits limits);
  GMainContext* context_;
  SoupSession* session_;
  ClientLimits limits_;
};

}  // namespace corvanta::backend
