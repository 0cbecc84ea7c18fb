/*
 * Signs a user in through the browser with PKCE and a small HTTP server on the loopback address.
 * An Attempt binds the port, opens the authorize address, then accepts connections one at a time:
 * serve, read_more, answer_browser and act_on_outcome either return to accept_next or go on to
 * exchange, which trades the code for a session. Each path finishes in end(), which reports once
 * and stops what is pending. The asynchronous callbacks hold the attempt alive and test finished_
 * before they act, since they can still arrive after the end.
 */
#include "provider/sign_in.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "backend/proxy.h"
#include "backend/routes.h"
#include "backend/url_encoding.h"
#include "common/bytes.h"
#include "common/runtime.h"
#include "common/secure_buffer.h"
#include "common/uuid.h"
#include "provider/callback.h"
#include "vault/session_cache.h"

namespace corvanta::provider {
namespace {

// The 16 bytes of a UUID give 32 hex digits without dashes.
std::optional<std::string> uuid_hex() {
  auto uuid = random_uuid_v4();
  if (!uuid) return std::nullopt;
  return hex_lower(uuid->bytes);
}

bool is_loopback_peer(GSocketConnection* connection) {
  GSocketAddress* address = g_socket_connection_get_remote_address(connection, nullptr);
  if (address == nullptr) return false;
  bool loopback = false;
  if (G_IS_INET_SOCKET_ADDRESS(address)) {
    GInetAddress* inet = g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(address));
    if (g_inet_address_get_family(inet) == G_SOCKET_FAMILY_IPV4) {
      loopback = g_inet_address_to_bytes(inet)[0] == 127;
    } else {
      loopback = g_inet_address_get_is_loopback(inet);
    }
  }
  g_object_unref(address);
  return loopback;
}

// Holds the state of one sign-in. The backend, vault and launcher are plain references, so the
// caller must keep them alive until `done` has run.
class Attempt : public std::enable_shared_from_this<Attempt> {
 public:
  Attempt(backend::Backend& backend, vault::Vault& vault, Provider provider, platform::UrlLauncher& launcher,
          GCancellable* cancellable, std::function<void(Result<Json>)> done)
      : backend_(backend),
        vault_(vault),
        provider_(provider),
        launcher_(launcher),
        outer_(G_CANCELLABLE(g_object_ref(cancellable))),
        cancellable_(g_cancellable_new()),
        done_(std::move(done)) {}

  ~Attempt() {
    close_connection();
    if (listener_ != nullptr) g_object_unref(listener_);
    g_object_unref(cancellable_);
    g_object_unref(outer_);
  }

  void start() {
    // The cancel handler holds a weak pointer, because a strong one would let outer_ and the
    // attempt keep each other alive.
    std::weak_ptr<Attempt> weak = weak_from_this();
    GMainContext* context = backend_.client().context();
    // The handler must not call end() directly: end() calls g_cancellable_disconnect, which waits
    // for a running handler and would deadlock inside it. The cancel may also come from another
    // thread, so the work is handed to the backend's context.
    auto* watch = new std::function<void()>([weak, context] {
      invoke_on(context, [weak] {
        if (auto self = weak.lock()) self->end(CommandError::cancelled);
      });
    });
    cancel_handler_ = g_cancellable_connect(
        outer_, G_CALLBACK(+[](GCancellable*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }),
        watch, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });

    // The port is bound before the browser opens, so the redirect finds a listening server. A
    // failure here reaches `done` before start() returns.
    if (!bind()) return end(CommandError::busy);
    auto secrets = new_attempt_secrets();
    if (!secrets) return end(CommandError::credential);
    secrets_ = std::move(*secrets);
    launcher_.open(authorize_url(backend_.project(), provider_, secrets_), [self = shared_from_this()](bool launched) {
      if (self->finished_) return;
      if (!launched) return self->end(CommandError::network);
      self->accept_next();
    });
  }

 private:
  // Keeps the attempt alive across one asynchronous call.
  gpointer hold() { return new std::shared_ptr<Attempt>(shared_from_this()); }
  // Takes back the reference made by hold() and frees its heap cell, so it must run exactly once
  // for each hold().
  static std::shared_ptr<Attempt> take(gpointer data) {
    auto* held = static_cast<std::shared_ptr<Attempt>*>(data);
    std::shared_ptr<Attempt> self = std::move(*held);
    delete held;
    return self;
  }

  // The port is fixed, so binding fails while another listener has it. CALLBACK_PORT must match
  // the port written in CALLBACK_HOST, which the redirect address and the Host check use.
  bool bind() {
    listener_ = g_socket_listener_new();
    GInetAddress* loopback = g_inet_address_new_from_string("127.0.0.1");
    GSocketAddress* address = g_inet_socket_address_new(loopback, CALLBACK_PORT);
    g_object_unref(loopback);
    const bool bound = g_socket_listener_add_address(listener_, address, G_SOCKET_TYPE_STREAM,
                                                     G_SOCKET_PROTOCOL_TCP, nullptr, nullptr, nullptr);
    g_object_unref(address);
    return bound;
  }

  void end(Result<Json> result) {
    if (finished_) return;
    // Set before the cancels below, because they make pending calls complete and the callbacks of
    // those calls must see that the attempt is over.
    finished_ = true;
    if (cancel_handler_ != 0) {
      g_cancellable_disconnect(outer_, cancel_handler_);
      cancel_handler_ = 0;
    }
    g_cancellable_cancel(cancellable_);
    close_listener();
    close_connection();
    wipe(secrets_.verifier);
    // done_ moves into a local, so what the callback captured is released when end() returns, even
    // if a pending call still holds the attempt.
    auto done = std::move(done_);
    done(std::move(result));
  }

  void close_listener() {
    if (listener_ != nullptr) g_socket_listener_close(listener_);
  }

  // Also ends a read or write in progress: its callback sees G_IO_ERROR_CANCELLED and returns
  // without starting another accept, which is left to whoever closed the connection. Calling it
  // with no connection open does no harm, as the destructor does after end().
  void close_connection() {
    connection_limit_.cancel();
    if (connection_cancel_ != nullptr) {
      g_cancellable_cancel(connection_cancel_);
      g_object_unref(connection_cancel_);
      connection_cancel_ = nullptr;
    }
    if (connection_ != nullptr) {
      g_io_stream_close(G_IO_STREAM(connection_), nullptr, nullptr);
      g_object_unref(connection_);
      connection_ = nullptr;
    }
    head_.clear();
  }

  void accept_next() {
    if (finished_) return;
    g_socket_listener_accept_async(
        listener_, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto self = take(data);
          GError* error = nullptr;
          GSocketConnection* connection =
              g_socket_listener_accept_finish(G_SOCKET_LISTENER(source), result, nullptr, &error);
          // A connection can be accepted just as the attempt ends; the callback owns it and must
          // release it.
          if (self->finished_) {
            if (connection != nullptr) g_object_unref(connection);
            g_clear_error(&error);
            return;
          }
          if (connection == nullptr) {
            const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            // Both tests read the error, so they come before g_clear_error frees it.
            const bool transient = transient_accept_error(error);
            g_clear_error(&error);
            if (transient) return self->accept_next();
            return self->end(cancelled ? CommandError::cancelled : CommandError::network);
          }
          self->serve(connection);
        },
        hold());
  }

  // Takes over the reference to the connection. The timer started here spans reading the head and
  // writing the reply and is not renewed by new data, so a slow client cannot hold up the next
  // connection for longer than the 2,000 ms.
  void serve(GSocketConnection* connection) {
    if (!is_loopback_peer(connection)) {
      g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
      g_object_unref(connection);
      return accept_next();
    }
    connection_ = connection;
    connection_cancel_ = g_cancellable_new();
    head_.clear();
    head_.reserve(CALLBACK_HEAD_LIMIT);
    std::weak_ptr<Attempt> weak = weak_from_this();
    connection_limit_ = Timer::start(backend_.client().context(), CALLBACK_CONNECTION_TIMEOUT, [weak] {
      auto self = weak.lock();
      if (!self || self->finished_) return;
      self->drop_connection();
    });
    read_more();
  }

  // Closes the current connection without a reply and waits for the next one.
  void drop_connection() {
    close_connection();
    accept_next();
  }

  void read_more() {
    // Asks for no more than what is left under the limit: with 8,000 bytes read, 192 remain. The
    // size is never 0, because a full head is dropped before read_more runs again; a read of 0
    // bytes would look like a closed peer.
    read_buffer_.resize(CALLBACK_HEAD_LIMIT - head_.size());
    g_input_stream_read_async(
        g_io_stream_get_input_stream(G_IO_STREAM(connection_)), read_buffer_.data(), read_buffer_.size(),
        G_PRIORITY_DEFAULT, connection_cancel_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto self = take(data);
          GError* error = nullptr;
          const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
          const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          g_clear_error(&error);
          if (self->finished_ || cancelled) return;
          // Zero means that the peer closed before the head was complete, and a negative count is
          // a read error.
          if (got <= 0) return self->drop_connection();
          self->head_.append(self->read_buffer_.data(), static_cast<std::size_t>(got));
          // Searches the whole head, so an end marker split over two reads is found. This comes
          // before the size test, so a complete head of exactly 8,192 bytes is still answered.
          if (self->head_.find("\r\n\r\n") != std::string::npos) return self->answer_browser();
          if (self->head_.size() >= CALLBACK_HEAD_LIMIT) return self->drop_connection();
          self->read_more();
        },
        hold());
  }

  void answer_browser() {
    if (!g_utf8_validate(head_.data(), static_cast<gssize>(head_.size()), nullptr)) return drop_connection();
    // outcome_ and reply_ are members because they must outlast this function: the asynchronous
    // write uses the bytes of reply_ in place, and the outcome is acted on after the write.
    outcome_ = parse_callback_request(head_, secrets_.callback_path);
    reply_ = callback_reply(outcome_.kind);
    g_output_stream_write_all_async(
        g_io_stream_get_output_stream(G_IO_STREAM(connection_)), reply_.data(), reply_.size(), G_PRIORITY_DEFAULT,
        connection_cancel_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto self = take(data);
          GError* error = nullptr;
          g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error);
          const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          g_clear_error(&error);
          // Another write error does not stop the flow: a valid code is still used when the
          // browser has hung up early.
          if (self->finished_ || cancelled) return;
          self->close_connection();
          self->act_on_outcome();
        },
        hold());
  }

  void act_on_outcome() {
    switch (outcome_.kind) {
      case CallbackOutcome::Kind::bad:
        // A stray request, such as one for another path, gets its 404 and the server goes on
        // waiting for the real redirect.
        return accept_next();
      case CallbackOutcome::Kind::provider_error:
        return end(Json{{"kind", "cancelled"}});
      case CallbackOutcome::Kind::code:
        // Closed before the exchange, so no further redirect is taken once a code is in hand.
        close_listener();
        return exchange(std::move(outcome_.code));
    }
  }

  // Sends the code with the verifier whose hash went into the authorize address. The request uses
  // cancellable_, so end() stops it too.
  void exchange(std::string code) {
    const std::string url = backend::project_url(backend_.project(), "/auth/v1/token", "grant_type=pkce");
    SoupMessage* message = backend::new_backend_request(backend_, "POST", url);
    if (message == nullptr) return end(CommandError::network);
    soup_message_headers_replace(soup_message_get_request_headers(message), "content-type", "application/json");
    Json body{{"auth_code", std::move(code)}, {"code_verifier", secrets_.verifier}};
    std::string text = dump_json(body);
    wipe(body["code_verifier"].get_ref<std::string&>());
    // g_bytes_new copies the text, so it can be wiped right after. Using the capacity also covers
    // the spare room of the string.
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    wipe(text.data(), text.capacity());
    soup_message_set_request_body_from_bytes(message, nullptr, bytes);
    g_bytes_unref(bytes);
    backend::send_backend_request(backend_, message, backend::AUTH_RESPONSE_LIMIT, cancellable_,
                                  [self = shared_from_this()](Result<backend::Answer> answer) {
                                    if (self->finished_) return;
                                    self->end(self->session_from(std::move(answer)));
                                  });
  }

  // Turns the token answer into the command result. A status other than 200 or a missing access
  // token gives `credential`, unreadable JSON gives `invalid`, and a failure of wrap_session is
  // passed on.
  Result<Json> session_from(Result<backend::Answer> answer) {
    if (!answer) return answer.error();
    if (answer->status != 200) return CommandError::credential;
    Bytes& raw = answer->body;
    auto session = parse_json(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()),
                              DuplicateKeys::allow);
    // The raw answer holds the tokens and is wiped after parsing but before the checks, so the
    // early returns below are covered too.
    wipe(raw);
    if (!session) return CommandError::invalid;
    if (auto wrapped = vault::wrap_session(vault_, *session); !wrapped) return wrapped.error();
    // The object test comes first, as looking up a key needs an object. The tokens are read after
    // wrap_session and so are whatever it left in the session.
    if (!session->is_object() || !(*session)["access_token"].is_string()) return CommandError::credential;
    return Json{{"access_token", (*session)["access_token"]},
                {"kind", "session"},
                {"refresh_token", (*session)["refresh_token"]}};
  }

  backend::Backend& backend_;
  vault::Vault& vault_;
  Provider provider_;
  platform::UrlLauncher& launcher_;
  GCancellable* outer_;        // the call's cancel signal
  GCancellable* cancellable_;  // cancelled when the attempt ends
  gulong cancel_handler_ = 0;
  std::function<void(Result<Json>)> done_;
  bool finished_ = false;
  GSocketListener* listener_ = nullptr;
  AttemptSecrets secrets_;

  GSocketConnection* connection_ = nullptr;
  GCancellable* connection_cancel_ = nullptr;
  Timer connection_limit_;
  std::string head_;
  std::vector<char> read_buffer_;
  CallbackOutcome outcome_;
  std::string reply_;
};

}  // namespace

bool transient_accept_error(const GError* error) {
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE)) {
    return true;
  }
  // GIO reports an aborted connection or an interrupted accept only as a generic failure whose
  // message ends with the system's description of the error.
  if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_FAILED) || error->message == nullptr) return false;
  // g_strerror gives the text in the current locale, so the suffix test does not depend on English
  // messages.
  for (int code : {ECONNABORTED, EINTR}) {
    if (g_str_has_suffix(error->message, g_strerror(code))) return true;
  }
  return false;
}

std::optional<AttemptSecrets> new_attempt_secrets() {
  auto path = uuid_hex();
  auto first = uuid_hex();
  auto second = uuid_hex();
  if (!path || !first || !second) return std::nullopt;
  AttemptSecrets secrets;
  secrets.callback_path = "/corvanta/" + *path;
  // Two UUIDs give 64 characters, within the 43 to 128 that PKCE allows for a verifier.
  secrets.verifier = *first + *second;
  wipe(*first);
  wipe(*second);
  // The hash covers the 64 characters as text, not the bytes they stand for, because the server
  // hashes the verifier as it is sent.
  secrets.challenge = base64url_encode(sha256(as_bytes(secrets.verifier)));
  return secrets;
}

// Carries the challenge but not the verifier, which goes out only in exchange(). The redirect
// holds the same callback_path that answer_browser later compares with the request.
std::string authorize_url(const backend::Project& project, Provider provider, const AttemptSecrets& secrets) {
  backend::FormPairs pairs{
      {"provider", provider == Provider::google ? "google" : "apple"},
      {"redirect_to", "http://" + std::string(CALLBACK_HOST) + secrets.callback_path},
      {"code_challenge", secrets.challenge},
      {"code_challenge_method", "s256"},
  };
  if (provider == Provider::google) pairs.emplace_back("prompt", "select_account");
  return backend::project_url(project, "/auth/v1/authorize", "") + "?" + backend::form_encode(pairs);
}

void sign_in_with_provider(backend::Backend& backend, vault::Vault& vault, Provider provider,
                           platform::UrlLauncher& launcher, GCancellable* cancellable,
                           std::function<void(Result<Json>)> done) {
  // This local pointer is gone on return; from then on the pending callbacks alone keep the
  // attempt alive.
  auto attempt = std::make_shared<Attempt>(backend, vault, provider, launcher, cancellable, std::move(done));
  attempt->start();
}

}  // namespace corvanta::provider
