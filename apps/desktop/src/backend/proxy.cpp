/*
 * Carries one call to the backend and back, exchanging handles for real credentials on the way.
 * The route found for the request decides whether the authorization is swapped, how the body is
 * rewritten, how large the answer may be and what happens to it afterwards. Outgoing credentials
 * are put in just before sending, and session answers are wrapped by the vault before they are
 * returned. Temporary buffers that held credentials are wiped once their content has been handed
 * on.
 */
#include "backend/proxy.h"

#include <string>
#include <utility>

#include "backend/url_encoding.h"
#include "common/bytes.h"
#include "common/secure_buffer.h"
#include "vault/session_cache.h"

namespace corvanta::backend {
namespace {

constexpr std::string_view kBearer = "Bearer ";

bool request_headers_sendable(SoupMessage* message) {
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_message_get_request_headers(message));
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    if (!is_sendable_header_value(value)) return false;
  }
  return true;
}

// Sets the real bearer for the call's access handle and returns the handle for a later logout. A bearer
// that cannot stand in a header clears `sendable`, so the call fails when it is sent.
Result<std::string> swap_authorization(vault::Vault& vault, const Request& request, SoupMessage* message,
                                       bool& sendable) {
  const auto found = request.headers.find("authorization");
  if (found == request.headers.end()) return CommandError::credential;
  const std::string& value = found->second;
  if (value.size() < kBearer.size() || !value.starts_with(kBearer)) return CommandError::credential;
  // "Bearer abc" gives the handle "abc"; the prefix is matched with its exact case and one space.
  std::string handle = value.substr(kBearer.size());
  auto bearer = vault::bearer_for_access_handle(vault, handle);
  if (!bearer) return bearer.error();
  std::string header;
  // Reserving the full length first keeps the appends from reallocating, which would leave part of
  // the bearer in freed memory that the wipe below cannot reach.
  header.reserve(kBearer.size() + bearer->size());
  header.append(kBearer).append(bearer->view());
  if (is_sendable_header_value(header)) {
    soup_message_headers_replace(soup_message_get_request_headers(message), "authorization", header.c_str());
  } else {
    sendable = false;
  }
  wipe(header.data(), header.capacity());
  return handle;
}

// Produces the bytes to send according to the route's rule. Apart from the as-sent rule, the body
// is parsed and a new one is built from the checked field alone, so other fields the caller added
// are not forwarded.
Result<Bytes> rewrite_body(vault::Vault& vault, const Request& request, BodyRule rule) {
  auto decoded = base64_decode(request.body.value_or(""));
  if (!decoded) return CommandError::invalid;
  if (rule == BodyRule::as_sent) return std::move(*decoded);
  const std::string_view text(reinterpret_cast<const char*>(decoded->data()), decoded->size());
  auto parsed = parse_json(text, DuplicateKeys::allow);
  // The text is a view into these bytes, so they can be wiped only after parsing; the parsed value
  // has its own copies.
  wipe(*decoded);
  if (!parsed) return CommandError::invalid;
  if (rule == BodyRule::delete_ride_files) {
    const Json* prefixes = parsed->is_object() && parsed->contains("prefixes") ? &(*parsed)["prefixes"] : nullptr;
    // Exactly one prefix is accepted, and it must name a ride file. An empty list or a list of two
    // is invalid.
    if (prefixes == nullptr || !prefixes->is_array() || prefixes->size() != 1 || !(*prefixes)[0].is_string() ||
        !is_ride_file_object((*prefixes)[0].get_ref<const std::string&>())) {
      return CommandError::invalid;
    }
    // A body with "prefixes" and "limit" goes out with "prefixes" only. Writing it anew also means
    // that what is sent is the value that was checked, even if the input repeated a key.
    const std::string body = dump_json(Json{{"prefixes", *prefixes}});
    return Bytes(body.begin(), body.end());
  }
  // The remaining rule exchanges a refresh handle for the real token. A missing or non-string
  // handle is reported as a credential error, not as an invalid request.
  if (!parsed->is_object() || !parsed->contains("refresh_token") || !(*parsed)["refresh_token"].is_string()) {
    return CommandError::credential;
  }
  auto refresh = vault::refresh_for_refresh_handle(vault, (*parsed)["refresh_token"].get_ref<const std::string&>());
  if (!refresh) return refresh.error();
  Json body{{"refresh_token", std::string(refresh->view())}};
  std::string text_out = dump_json(body);
  // The token passes through the JSON value and its dumped text before it reaches the result, so
  // each of these copies is wiped in turn.
  wipe(body["refresh_token"].get_ref<std::string&>());
  Bytes out(text_out.begin(), text_out.end());
  wipe(text_out.data(), text_out.capacity());
  return out;
}

Json backend_response(const Answer& answer, const Bytes& body) {
  Json headers = Json::object();
  for (const auto& [name, value] : answer.headers) headers[name] = value;
  return Json{{"body", base64_encode(body)}, {"headers", std::move(headers)}, {"status", answer.status}};
}

}  // namespace

// Takes over the message reference in every case. When a header cannot be sent, it releases the
// message and calls the completion before returning, so callers must be ready for an immediate
// answer.
void send_backend_request(Backend& backend, SoupMessage* message, std::size_t cap, GCancellable* cancellable,
                          std::function<void(Result<Answer>)> done) {
  if (!request_headers_sendable(message)) {
    g_object_unref(message);
    done(CommandError::network);
    return;
  }
  backend.client().send(message, cap, cancellable, std::move(done));
}

// Owns the message from its creation until it is passed to send_backend_request(), so each early
// return in between has to release it. Failures up to that point are answered before this function
// returns.
void proxy_backend_request(Backend& backend, vault::Vault& vault, Request request, GCancellable* cancellable,
                           std::function<void(Result<Json>)> done) {
  auto route = check_request(request);
  if (!route) return done(route.error());
  SoupMessage* message =
      new_backend_request(backend, request.method.c_str(), project_url(backend.project(), request.path, request.query));
  if (message == nullptr) return done(CommandError::invalid);
  auto release = [message] { g_object_unref(message); };

  auto forwarded = forwarded_request_headers(request);
  if (!forwarded) {
    release();
    return done(forwarded.error());
  }
  // A header value that cannot be sent fails the call when it is sent, after the checks that follow.
  bool sendable = true;
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  for (const auto& [name, value] : *forwarded) {
    if (is_sendable_header_value(value)) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    } else {
      sendable = false;
    }
  }

  std::string access_handle;
  // Runs after the forwarded headers are in place, so the real bearer replaces any authorization
  // value among them.
  if (route->authorization == Authorization::swap_handle) {
    auto swapped = swap_authorization(vault, request, message, sendable);
    if (!swapped) {
      release();
      return done(swapped.error());
    }
    access_handle = std::move(*swapped);
  }

  if (request.method != "GET") {
    auto body = rewrite_body(vault, request, route->body);
    if (!body) {
      release();
      return done(body.error());
    }
    GBytes* bytes = g_bytes_new(body->data(), body->size());
    // GBytes has made its own copy by now, so wiping this buffer leaves the message body intact.
    wipe(*body);
    soup_message_set_request_body_from_bytes(message, nullptr, bytes);
    g_bytes_unref(bytes);
  }

  // Tested only now so that credential and body errors take precedence: a call with both an
  // unsendable header and an unknown handle reports the vault's error, not "network".
  if (!sendable) {
    release();
    return done(CommandError::network);
  }
  // The callback runs after this function has returned, so it takes a copy of the route and not a
  // reference to the local.
  const Route kept = *route;
  send_backend_request(
      backend, message, kept.answer_cap, cancellable,
      [&vault, kept, access_handle = std::move(access_handle), done = std::move(done)](Result<Answer> answer) {
        if (!answer) return done(answer.error());
        Bytes body = std::move(answer->body);
        // A session answer that is not JSON fails the call, and so does a failed wrap, so the raw
        // text is not passed on in either case. An empty body has nothing to wrap and goes
        // through.
        if (kept.session_answer && !body.empty()) {
          auto session = parse_json(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()),
                                    DuplicateKeys::allow);
          wipe(body);
          if (!session) return done(CommandError::network);
          if (auto wrapped = vault::wrap_session(vault, *session); !wrapped) return done(wrapped.error());
          const std::string text = dump_json(*session);
          body.assign(text.begin(), text.end());
        }
        // Any answer that arrived forgets the session, whatever its status, so a 401 does too. A
        // transport failure has returned above and leaves the session in the vault.
        if (kept.logout) {
          if (auto forgotten = vault::forget_session(vault, access_handle); !forgotten) {
            return done(forgotten.error());
          }
        }
        done(backend_response(*answer, body));
      });
}

}  // namespace corvanta::backend
