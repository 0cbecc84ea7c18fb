/*
 * Sends messages through one libsoup session and collects each answer into memory. Every send
 * allocates an operation that passes from the send callback through the header checks into a loop
 * of chunked reads, and deletes itself just before it reports. Time limits do not report on their
 * own: they cancel the operation's cancellable, and the failure then arrives through the pending
 * libsoup or stream callback. All of this runs on the client's context, so the operation needs no
 * lock.
 */
#include "backend/http_client.h"

#include <array>
#include <string_view>

#include "backend/pending_calls.h"
#include "common/runtime.h"

namespace corvanta::backend {
namespace {

constexpr gsize kReadChunk = 64 * 1024;

bool visible_ascii(std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (!(byte == '\t' || (byte >= 32 && byte <= 126))) return false;
  }
  return true;
}

// The kept answer headers: the first value of each listed name, when it is visible ASCII or tab.
HeaderList kept_answer_headers(SoupMessageHeaders* headers) {
  // The answer carries these lower-case spellings whatever case the server used, so later lookups
  // can compare exactly.
  static constexpr std::array<const char*, 5> kNames{"content-type", "content-range", "retry-after",
                                                     "x-supabase-api-version", "x-relay-error"};
  HeaderList kept;
  for (const char* wanted : kNames) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      if (g_ascii_strcasecmp(name, wanted) != 0) continue;
      if (visible_ascii(value)) kept.emplace_back(wanted, value);
      // Only the first match counts. If its value is not visible ASCII the name is left out, even
      // when a later duplicate would pass.
      break;
    }
  }
  return kept;
}

// One call in flight. Owns itself until it finishes.
struct SendOp {
  SoupMessage* message = nullptr;
  GCancellable* cancellable = nullptr;
  GInputStream* stream = nullptr;
  std::size_t cap = 0;
  std::function<void(Result<Answer>)> done;
  Answer answer;
  Timer connect_limit;
  Timer request_limit;
  bool finished = false;

  ~SendOp() {
    if (message != nullptr) {
      // The session can hold its own reference to the message beyond this point, so handlers that
      // still point at this operation must be gone before its memory is.
      g_signal_handlers_disconnect_matched(message, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
      g_object_unref(message);
    }
    if (stream != nullptr) g_object_unref(stream);
    if (cancellable != nullptr) g_object_unref(cancellable);
  }

  // Only cancels. The asynchronous step in flight then ends with an error and calls fail(), which
  // keeps a single path to finish().
  void expire() { g_cancellable_cancel(cancellable); }

  // Ends the operation and frees it, so no caller may touch the operation after this returns. The
  // callback is moved out first because it is a member, and it runs last so that the stream and
  // message are already released when it starts.
  void finish(Result<Answer> result) {
    connect_limit.cancel();
    request_limit.cancel();
    auto callback = std::move(done);
    delete this;
    callback(std::move(result));
  }

  void fail() { finish(CommandError::network); }

  void read_next() {
    g_input_stream_read_bytes_async(
        stream, kReadChunk, G_PRIORITY_DEFAULT, cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* op = static_cast<SendOp*>(data);
          GError* error = nullptr;
          GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
          // Cancellation, an expired limit and a broken connection all arrive here as a null
          // result.
          if (bytes == nullptr) {
            g_clear_error(&error);
            op->fail();
            return;
          }
          gsize size = 0;
          const auto* chunk = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
          // An empty chunk marks the end of the stream, and this is the one place where a call
          // succeeds.
          if (size == 0) {
            g_bytes_unref(bytes);
            Answer answer = std::move(op->answer);
            op->finish(std::move(answer));
            return;
          }
          // Checked before the copy, so the body never grows past the cap. With a cap of 100000
          // and 65536 bytes held, a chunk of 40000 would make 105536 and fails the call; reaching
          // exactly 100000 is allowed.
          if (op->answer.body.size() + size > op->cap) {
            g_bytes_unref(bytes);
            op->fail();
            return;
          }
          op->answer.body.insert(op->answer.body.end(), chunk, chunk + size);
          g_bytes_unref(bytes);
          op->read_next();
        },
        this);
  }

  void on_sent(GInputStream* body) {
    stream = body;
    answer.status = soup_message_get_status(message);
    // The session is told not to follow redirects, so a 3xx status arrives here as an ordinary
    // answer and is turned into a failure, 304 included.
    if (answer.status >= 300 && answer.status <= 399) {
      fail();
      return;
    }
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    // A declared length over the cap fails before any body is read. An answer without a declared
    // length, such as a chunked one, is left to the running check in read_next().
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers)) > cap) {
      fail();
      return;
    }
    answer.headers = kept_answer_headers(headers);
    read_next();
  }
};

}  // namespace

std::shared_ptr<HttpClient> HttpClient::create(GMainContext* context, const NetworkOverride& network,
                                               ClientLimits limits) {
  // Every pending call may hold its own connection, so a stalled answer never queues the others.
  constexpr int kConnections = 2 * static_cast<int>(MAX_PENDING_CALLS);
  // An override names the exact endpoint, so no proxy applies to it.
  SoupSession* session =
      network.remote != nullptr
          ? soup_session_new_with_options("max-conns", kConnections, "max-conns-per-host", kConnections,
                                          "remote-connectable", network.remote, "proxy-resolver", nullptr, nullptr)
          : soup_session_new_with_options("max-conns", kConnections, "max-conns-per-host", kConnections, nullptr);
  if (network.tls_database != nullptr) soup_session_set_tls_database(session, network.tls_database);
  // Without the decoder libsoup does not ask for compressed answers or unpack them, so the cap
  // counts the bytes as they were sent.
  soup_session_remove_feature_by_type(session, SOUP_TYPE_CONTENT_DECODER);
  // The constructor is private, so std::make_shared cannot reach it. It takes over the session
  // reference made above and adds its own to the context.
  return std::shared_ptr<HttpClient>(new HttpClient(context, session, limits));
}

HttpClient::HttpClient(GMainContext* context, SoupSession* session, ClientLimits limits)
    : context_(g_main_context_ref(context)), session_(session), limits_(limits) {}

HttpClient::~HttpClient() {
  g_object_unref(session_);
  g_main_context_unref(context_);
}

void HttpClient::send(SoupMessage* message, std::size_t cap, GCancellable* cancellable,
                      std::function<void(Result<Answer>)> done) {
  auto* op = new SendOp;
  op->message = message;
  // The operation holds its own reference, because the caller's cancel signal may be destroyed
  // while the request is still unwinding.
  op->cancellable = G_CANCELLABLE(g_object_ref(cancellable));
  op->cap = cap;
  op->done = std::move(done);
  soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);

  op->request_limit = Timer::start(context_, limits_.request, [op] { op->expire(); });
  op->connect_limit = Timer::start(context_, limits_.connect, [op] { op->expire(); });
  auto connected = +[](SoupMessage*, GSocketClientEvent event, GIOStream*, gpointer data) {
    if (event == G_SOCKET_CLIENT_COMPLETE) static_cast<SendOp*>(data)->connect_limit.cancel();
  };
  // A reused connection emits no connection events, so written headers also end the connect limit.
  // Otherwise a slow answer on such a connection would be cut off by the shorter limit.
  auto wrote = +[](SoupMessage*, gpointer data) { static_cast<SendOp*>(data)->connect_limit.cancel(); };
  g_signal_connect(message, "network-event", G_CALLBACK(connected), op);
  g_signal_connect(message, "wrote-headers", G_CALLBACK(wrote), op);

  // The asynchronous send delivers its callback to the context that is the thread default when it
  // starts. Pushing the client's context makes it the target, and the pop below must match the
  // push.
  const bool push = g_main_context_get_thread_default() != context_;
  if (push) g_main_context_push_thread_default(context_);
  soup_session_send_async(
      session_, message, G_PRIORITY_DEFAULT, op->cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* op = static_cast<SendOp*>(data);
        GError* error = nullptr;
        GInputStream* body = soup_session_send_finish(SOUP_SESSION(source), result, &error);
        if (body == nullptr) {
          g_clear_error(&error);
          op->fail();
          return;
        }
        op->on_sent(body);
      },
      op);
  if (push) g_main_context_pop_thread_default(context_);
}

}  // namespace corvanta::backend
