/*
 * Runs one lobby WebSocket on libsoup, from connecting to the final "closed" event. Queued texts
 * go out through pump, which the queue's waker schedules on the client's main context, and
 * incoming frames are classified before they are relayed as events. There are two ways out:
 * close() performs the closing handshake under a time limit, and end() tears everything down at
 * once. Both a failed connection and a finished one pass through end(), which acts only the first
 * time.
 */
#include "lobby/socket_task.h"

#include <libsoup/soup.h>

#include "common/json.h"
#include "common/runtime.h"
#include "lobby/messages.h"

namespace corvanta::lobby {
namespace {

class SocketTask : public std::enable_shared_from_this<SocketTask> {
 public:
  SocketTask(std::shared_ptr<backend::HttpClient> client, std::shared_ptr<OutgoingQueue> outgoing, ChannelPtr events)
      : client_(std::move(client)),
        outgoing_(std::move(outgoing)),
        events_(std::move(events)),
        cancellable_(g_cancellable_new()) {}

  ~SocketTask() { g_object_unref(cancellable_); }

  void start(const std::string& url) {
    SoupMessage* message = soup_message_new("GET", url.c_str());
    // A URL that cannot be parsed gives no message; the page still receives "closed" and the queue
    // is discarded.
    if (message == nullptr) return end();
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    // The waker and the timers hold weak references, so a queue or timer that outlives the task
    // does not keep it alive.
    std::weak_ptr<SocketTask> weak = weak_from_this();
    GMainContext* context = client_->context();
    outgoing_->set_waker([weak, context] {
      invoke_on(context, [weak] {
        if (auto self = weak.lock()) self->pump();
      });
    });
    // The time limit only cancels the operation; the connect callback then gets no socket and does
    // the cleanup.
    connect_limit_ = Timer::start(context, LOBBY_CONNECT_TIMEOUT, [weak] {
      if (auto self = weak.lock()) g_cancellable_cancel(self->cancellable_);
    });
    soup_session_websocket_connect_async(
        client_->session(), message, nullptr, nullptr, G_PRIORITY_DEFAULT, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* held = static_cast<std::shared_ptr<SocketTask>*>(data);
          std::shared_ptr<SocketTask> self = std::move(*held);
          delete held;
          GError* error = nullptr;
          SoupWebsocketConnection* socket =
              soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
          g_clear_error(&error);
          self->connect_limit_.cancel();
          if (socket == nullptr || self->state_ == State::ended) {
            if (socket != nullptr) g_object_unref(socket);
            return self->end();
          }
          self->opened(socket);
        },
        new std::shared_ptr<SocketTask>(shared_from_this()));
    g_object_unref(message);
  }

 private:
  enum class State { connecting, open, closing, ended };

  void opened(SoupWebsocketConnection* socket) {
    // The signal handlers below receive a plain `this`, so the task must own itself until end()
    // has disconnected them.
    self_ = shared_from_this();
    socket_ = socket;
    soup_websocket_connection_set_max_incoming_payload_size(socket_, LOBBY_READ_LIMIT);
    g_signal_connect(socket_, "message", G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data) {
                       static_cast<SocketTask*>(data)->on_frame(type, bytes);
                     }),
                     this);
    g_signal_connect(socket_, "closed", G_CALLBACK(+[](SoupWebsocketConnection*, gpointer data) {
                       static_cast<SocketTask*>(data)->end();
                     }),
                     this);
    g_signal_connect(socket_, "error", G_CALLBACK(+[](SoupWebsocketConnection*, GError* error, gpointer data) {
                       static_cast<SocketTask*>(data)->on_error(error);
                     }),
                     this);
    state_ = State::open;
    events_->send(Json{{"kind", "open"}});
    // Sends what was queued while connecting, as the wake-ups for those texts found the task not
    // yet open.
    pump();
  }

  void pump() {
    if (state_ != State::open) return;
    while (auto text = outgoing_->pop()) {
      soup_websocket_connection_send_text(socket_, text->c_str());
      // Sending can run signal handlers that end the task and clear socket_, so the state is
      // checked again before the next text.
      if (state_ != State::open) return;
    }
    // Tested after draining, so texts queued before the close are sent ahead of the close frame.
    if (outgoing_->closed()) close();
  }

  void on_frame(gint type, GBytes* bytes) {
    if (state_ != State::open) return;
    if (type != SOUP_WEBSOCKET_DATA_TEXT) return close();
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // A frame of exactly 262,144 bytes still passes. Oversized and non-text frames get the closing
    // handshake, whereas a frame classified as `end` drops the stream immediately.
    if (size > LOBBY_INCOMING_LIMIT) return close();
    const std::string_view text(data, size);
    switch (classify_incoming(text)) {
      case Incoming::relay:
        events_->send(Json{{"data", std::string(text)}, {"kind", "message"}});
        return;
      case Incoming::ignore:
        return;
      case Incoming::end:
        return end();
    }
  }

  // A frame over the read limit, which libsoup refused unread, takes the same Close path as any frame
  // over the incoming limit: the close frame goes out now, before libsoup drops the stream once this
  // signal returns.
  void on_error(const GError* error) {
    if (g_error_matches(error, SOUP_WEBSOCKET_ERROR, SOUP_WEBSOCKET_CLOSE_TOO_BIG)) return close();
    end();
  }

  void close() {
    if (state_ != State::open) return;
    // Set before the close call so that later frames and wake-ups are ignored. If the peer never
    // completes the handshake, the timer ends the task.
    state_ = State::closing;
    std::weak_ptr<SocketTask> weak = weak_from_this();
    close_limit_ = Timer::start(client_->context(), LOBBY_CLOSE_TIMEOUT, [weak] {
      if (auto self = weak.lock()) self->end();
    });
    soup_websocket_connection_close(socket_, SOUP_WEBSOCKET_CLOSE_NO_STATUS, nullptr);
  }

  void end() {
    if (state_ == State::ended) return;
    // Marked first so that calls arriving during the teardown return at once and "closed" is sent
    // a single time.
    state_ = State::ended;
    connect_limit_.cancel();
    close_limit_.cancel();
    g_cancellable_cancel(cancellable_);
    // From here on, a push to this queue fails, which lobby_send reports as busy.
    outgoing_->discard();
    if (socket_ != nullptr) {
      // Handlers go before the stream is closed; otherwise the socket's own signals could call
      // back into this task during the teardown.
      g_signal_handlers_disconnect_matched(socket_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
      g_io_stream_close(soup_websocket_connection_get_io_stream(socket_), nullptr, nullptr);
      g_object_unref(socket_);
      socket_ = nullptr;
    }
    events_->send(Json{{"kind", "closed"}});
    // This may be the last reference: let it go once the current signal has returned.
    invoke_on(client_->context(), [keep = std::move(self_)] {});
  }

  std::shared_ptr<backend::HttpClient> client_;
  std::shared_ptr<OutgoingQueue> outgoing_;
  ChannelPtr events_;
  GCancellable* cancellable_;
  // An owned reference, set by opened() and released by end(); null outside that span.
  SoupWebsocketConnection* socket_ = nullptr;
  State state_ = State::connecting;
  Timer connect_limit_;
  Timer close_limit_;
  std::shared_ptr<SocketTask> self_;  // keeps the open task alive until it ends
};

}  // namespace

void start_lobby_socket_task(std::shared_ptr<backend::HttpClient> client, std::string url,
                             std::shared_ptr<OutgoingQueue> outgoing, ChannelPtr events) {
  auto task = std::make_shared<SocketTask>(std::move(client), std::move(outgoing), std::move(events));
  task->start(url);
}

}  // namespace corvanta::lobby
