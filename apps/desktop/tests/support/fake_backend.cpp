/*
 * Runs a scripted HTTPS and WebSocket server on a private GLib main loop in its own thread. Test
 * threads reach the server objects by queueing a function on that loop and blocking until it has
 * run, while scripts and recorded traffic are shared under one mutex. A request is copied into a
 * record, passed to the current handler, and answered at once or from a timer. Socket frames take
 * the same path through the socket script. Construction returns only when the port is known, and
 * destruction releases the server on its own thread before stopping the loop.
 */
#include "support/fake_backend.h"

#include <future>
#include <mutex>
#include <thread>

#include <libsoup/soup.h>

#include "support/test_pki.h"

namespace corvanta::testing {
namespace {

// GLib callbacks carry a single pointer, so the function moves to the heap and the destroy notify
// deletes it after its one run. Called on the thread that owns the context, it runs immediately
// instead of being queued.
void run_on(GMainContext* context, std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      context, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Capturing by reference is sound because this frame stays blocked until the promise is set. On
// the server thread the function runs inline, so the wait finds the promise already fulfilled and
// does not deadlock.
void run_and_wait(GMainContext* context, std::function<void()> fn) {
  std::promise<void> done;
  run_on(context, [&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

// Copies everything out of the message, so the record stays valid after libsoup frees the request.
Received read_request(SoupServerMessage* message) {
  Received received;
  received.method = soup_server_message_get_method(message);
  GUri* uri = soup_server_message_get_uri(message);
  received.path = g_uri_get_path(uri);
  if (const char* query = g_uri_get_query(uri)) received.query = query;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    gchar* lower = g_ascii_strdown(name, -1);
    received.headers.emplace_back(lower, value);
    g_free(lower);
  }
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  GBytes* bytes = soup_message_body_flatten(body);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  received.body.assign(data, size);
  g_bytes_unref(bytes);
  return received;
}

}  // namespace

// The comparison is exact and stored names are lower case, so pass "content-type", not
// "Content-Type". With a repeated header the first one to arrive wins.
std::optional<std::string> Received::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// The mutex covers the two scripts, the records and the counters. The port and address are written
// once during construction, before another thread can ask for them, and so are read without it.
struct FakeBackend::Impl {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::thread thread;
  SoupServer* server = nullptr;
  unsigned port = 0;
  GSocketConnectable* address = nullptr;

  mutable std::mutex mutex;
  Handler handler = [](const Received&) { return Reply{}; };
  SocketScript script = [](const std::string&) { return std::vector<std::string>{}; };
  std::vector<Received> received;
  std::vector<std::string> socket_texts;
  std::vector<Received> handshakes;
  std::vector<SoupWebsocketConnection*> sockets;  // server thread only
  std::size_t open = 0;
  std::size_t answered = 0;
  std::vector<int> close_codes;
  std::vector<SoupServerMessage*> held;  // stalled answers, server thread only

  // Must run on the server thread, since it touches the message and the held list. The count rises
  // before the reply is written, so a test that sees it cannot assume the client already has the
  // answer.
  void answer(SoupServerMessage* message, const Reply& reply) {
    {
      std::lock_guard<std::mutex> hold(mutex);
      ++answered;
    }
    // Stealing takes the connection away from libsoup, which then writes no response; the stream
    // is ours to close and release.
    if (reply.mode == Reply::Body::reset) {
      GIOStream* stream = soup_server_message_steal_connection(message);
      g_io_stream_close(stream, nullptr, nullptr);
      g_object_unref(stream);
      return;
    }
    soup_server_message_set_status(message, reply.status, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : reply.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    switch (reply.mode) {
      case Reply::Body::whole:
        soup_message_body_append(body, SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
        soup_message_body_complete(body);
        break;
      case Reply::Body::chunked:
        soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        // A 2500-byte body with a chunk of 1024 goes out as 1024, 1024 and 452 bytes. The chunk
        // must be above zero for the loop to advance.
        for (std::size_t at = 0; at < reply.body.size(); at += reply.chunk) {
          const std::string piece = reply.body.substr(at, reply.chunk);
          soup_message_body_append(body, SOUP_MEMORY_COPY, piece.data(), piece.size());
        }
        soup_message_body_complete(body);
        break;
      case Reply::Body::stalled:
        // The body is never marked complete, so the client keeps waiting for the rest: with the
        // default of 1048576 declared bytes and 10 sent, 1048566 stay outstanding. The extra
        // reference keeps the message until destruction.
        soup_message_headers_set_content_length(headers,
                                                static_cast<goffset>(reply.declared_length.value_or(1 << 20)));
        if (!reply.body.empty()) soup_message_body_append(body, SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
        g_object_ref(message);
        held.push_back(message);
        break;
      case Reply::Body::reset:
        break;
    }
  }

  static void on_request(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    Received request = read_request(message);
    Handler current;
    {
      std::lock_guard<std::mutex> hold(self->mutex);
      self->received.push_back(request);
      // The handler is copied here and called after the lock is released, so it may itself use
      // methods that take this non-recursive mutex.
      current = self->handler;
    }
    Reply reply = current(request);
    if (reply.delay.count() == 0) {
      self->answer(message, reply);
      return;
    }
    // Without the pause libsoup would send the response as soon as this callback returns. The
    // reference keeps the message alive until the timer fires.
    soup_server_message_pause(message);
    g_object_ref(message);
    struct Later {
      Impl* self;
      SoupServerMessage* message;
      Reply reply;
    };
    auto* later = new Later{self, message, std::move(reply)};
    GSource* source = g_timeout_source_new(static_cast<guint>(later->reply.delay.count()));
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          auto* later = static_cast<Later*>(data);
          later->self->answer(later->message, later->reply);
          soup_server_message_unpause(later->message);
          g_object_unref(later->message);
          delete later;
          return G_SOURCE_REMOVE;
        },
        later, nullptr);
    // Attaching to the server's own context makes the timer fire on the server thread; the default
    // context is not run by this loop. The context then holds its own reference to the source.
    g_source_attach(source, self->context);
    g_source_unref(source);
  }

  static void on_socket(SoupServer*, SoupServerMessage* message, const char*, SoupWebsocketConnection* connection,
                        gpointer data) {
    auto* self = static_cast<Impl*>(data);
    {
      std::lock_guard<std::mutex> hold(self->mutex);
      self->handshakes.push_back(read_request(message));
      ++self->open;
    }
    // This reference allows sending after the callback returns. Closed connections stay in the
    // list too, so its last entry is the latest accepted, not necessarily one still open.
    g_object_ref(connection);
    self->sockets.push_back(connection);
    g_signal_connect(connection, "message",
                     G_CALLBACK(+[](SoupWebsocketConnection* connection, gint type, GBytes* bytes, gpointer data) {
                       auto* self = static_cast<Impl*>(data);
                       // Binary frames from the client are neither recorded nor passed to the
                       // script.
                       if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
                       gsize size = 0;
                       const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                       std::string frame(text, size);
                       SocketScript current;
                       {
                         std::lock_guard<std::mutex> hold(self->mutex);
                         self->socket_texts.push_back(frame);
                         current = self->script;
                       }
                       for (const auto& reply : current(frame)) {
                         soup_websocket_connection_send_text(connection, reply.c_str());
                       }
                     }),
                     self);
    g_signal_connect(connection, "closed", G_CALLBACK(+[](SoupWebsocketConnection* connection, gpointer data) {
                       auto* self = static_cast<Impl*>(data);
                       std::lock_guard<std::mutex> hold(self->mutex);
                       --self->open;
                       self->close_codes.push_back(soup_websocket_connection_get_close_code(connection));
                     }),
                     self);
  }
};

FakeBackend::FakeBackend() : impl_(std::make_unique<Impl>()) {
  impl_->thread = std::thread([impl = impl_.get()] {
    // Makes libsoup attach the server's sources to this context, which is also why the server is
    // created on this thread below.
    g_main_context_push_thread_default(impl->context);
    g_main_loop_run(impl->loop);
    g_main_context_pop_thread_default(impl->context);
  });
  run_and_wait(impl_->context, [impl = impl_.get()] {
    GTlsCertificate* certificate = test_server_certificate();
    impl->server = soup_server_new("tls-certificate", certificate, nullptr);
    g_object_unref(certificate);
    soup_server_add_websocket_handler(impl->server, "/realtime/v1/websocket", nullptr, nullptr, &Impl::on_socket,
                                      impl, nullptr);
    soup_server_add_handler(impl->server, nullptr, &Impl::on_request, impl, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system pick a free port, which is read back from the server's URI once it
    // listens.
    GSocketAddress* any_port = g_inet_socket_address_new(loopback, 0);
    GError* error = nullptr;
    if (!soup_server_listen(impl->server, any_port, SOUP_SERVER_LISTEN_HTTPS, &error)) {
      // g_error aborts the process, so the code below runs only with a listening server.
      g_error("fake backend: %s", error->message);
    }
    g_object_unref(any_port);
    g_object_unref(loopback);
    GSList* uris = soup_server_get_uris(impl->server);
    impl->port = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    impl->address = g_network_address_new("127.0.0.1", static_cast<guint16>(impl->port));
  });
}

// The order matters: server objects are released while the loop still runs, then the loop is
// stopped and the thread joined, and only then are loop and context dropped.
FakeBackend::~FakeBackend() {
  run_and_wait(impl_->context, [impl = impl_.get()] {
    for (SoupServerMessage* message : impl->held) {
      g_object_unref(message);
    }
    impl->held.clear();
    for (SoupWebsocketConnection* connection : impl->sockets) {
      // Handlers go first, so the close below no longer reaches the counters through them.
      g_signal_handlers_disconnect_matched(connection, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, impl);
      if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN) {
        soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
      }
      g_object_unref(connection);
    }
    impl->sockets.clear();
    soup_server_disconnect(impl->server);
    g_object_unref(impl->server);
  });
  g_main_loop_quit(impl_->loop);
  impl_->thread.join();
  g_object_unref(impl_->address);
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->context);
}

unsigned FakeBackend::port() const { return impl_->port; }
GSocketConnectable* FakeBackend::address() const { return impl_->address; }

// Applies from the next request on; one already being handled keeps the copy it took.
void FakeBackend::set_handler(Handler handler) {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  impl_->handler = std::move(handler);
}

std::vector<Received> FakeBackend::received() const {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  return impl_->received;
}

void FakeBackend::set_socket_script(SocketScript script) {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  impl_->script = std::move(script);
}

std::vector<std::string> FakeBackend::socket_texts() const {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  return impl_->socket_texts;
}

std::vector<Received> FakeBackend::socket_handshakes() const {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  return impl_->handshakes;
}

std::size_t FakeBackend::answered() const {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  return impl_->answered;
}

std::size_t FakeBackend::open_sockets() const {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  return impl_->open;
}

std::vector<int> FakeBackend::socket_close_codes() const {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  return impl_->close_codes;
}

// Does nothing before the first socket is accepted. Returning means the frame was handed to
// libsoup, not that the client has read it.
void FakeBackend::socket_send_text(const std::string& text) {
  run_and_wait(impl_->context, [impl = impl_.get(), text] {
    if (!impl->sockets.empty()) soup_websocket_connection_send_text(impl->sockets.back(), text.c_str());
  });
}

void FakeBackend::socket_send_binary(const std::string& bytes) {
  run_and_wait(impl_->context, [impl = impl_.get(), bytes] {
    if (!impl->sockets.empty()) soup_websocket_connection_send_binary(impl->sockets.back(), bytes.data(), bytes.size());
  });
}

// Only starts the close; the open count drops later, when the "closed" signal arrives.
void FakeBackend::socket_close() {
  run_and_wait(impl_->context, [impl = impl_.get()] {
    if (!impl->sockets.empty()) soup_websocket_connection_close(impl->sockets.back(), SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
  });
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A last check after the deadline catches a condition met during the final sleep, and makes a
  // limit of zero still test once.
  return done();
}

}  // namespace corvanta::testing
