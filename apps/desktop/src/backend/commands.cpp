/*
 * Checks the arguments of two commands and connects them to the table of pending calls. A call
 * starts under the UUID parsed from its id, and a later cancel finds it by the same UUID. The
 * proxy does the work in between, and the resolver gets the one answer that comes out of the race.
 */
#include "backend/commands.h"

#include <memory>

#include "backend/proxy.h"
#include "common/uuid.h"

namespace corvanta::backend {

Result<Request, std::string> decode_request(const Json& value) {
  auto reader = ObjectReader::of(value);
  if (!reader) return Err(std::move(reader).error());
  Request request;
  auto method = reader->string("method");
  if (!method) return Err(std::move(method).error());
  auto path = reader->string("path");
  if (!path) return Err(std::move(path).error());
  auto query = reader->string("query");
  if (!query) return Err(std::move(query).error());
  auto headers = reader->value("headers");
  if (!headers) return Err(std::move(headers).error());
  if (!(*headers)->is_object()) return Err(describe_invalid_type(**headers, "a map"));
  for (const auto& [name, header] : (*headers)->items()) {
    // A value such as 5 or null ends the decoding with an error; it is not converted to text.
    if (!header.is_string()) return Err(describe_invalid_type(header, "a string"));
    request.headers.emplace(name, header.get<std::string>());
  }
  auto body = reader->optional_string("body");
  if (!body) return Err(std::move(body).error());
  if (auto finished = reader->finish(); !finished) return Err(std::move(finished).error());
  request.method = std::move(*method);
  request.path = std::move(*path);
  request.query = std::move(*query);
  request.body = std::move(*body);
  return request;
}

void rider_call(Backend& backend, vault::Vault& vault, std::string id, Request request, Resolver resolver) {
  const auto uuid = parse_uuid(id);
  if (!uuid) return resolver.reject(CommandError::invalid);
  // The answer closure is stored in a std::function, which needs a copyable callable, so it
  // reaches the one resolver through a shared pointer.
  auto shared_resolver = std::make_shared<Resolver>(std::move(resolver));
  // The states stay alive until the call has answered and its work has finished.
  std::shared_ptr<Backend> held_backend = backend.shared_from_this();
  std::shared_ptr<vault::Vault> held_vault = vault.shared_from_this();
  run_cancellable(
      backend.pending(), backend.client().context(), *uuid,
      [held_backend, held_vault, request = std::move(request)](GCancellable* cancellable, auto finish) mutable {
        // The proxy's HTTP callback keeps only a plain reference to the vault. After a
        // cancellation that callback can still run later than the answer, so the completion it
        // holds has to own both states.
        proxy_backend_request(*held_backend, *held_vault, std::move(request), cancellable,
                              [held_backend, held_vault, finish = std::move(finish)](Result<Json> result) {
                                finish(std::move(result));
                              });
      },
      [shared_resolver, held_backend](Result<Json> result) { shared_resolver->answer(result); });
}

Result<Json> cancel_call(Backend& backend, std::string id) {
  const auto uuid = parse_uuid(id);
  if (!uuid) return CommandError::invalid;
  auto cancelled = backend.pending().cancel(*uuid);
  // An id with no pending call gives false, not an error, so it also ends in null.
  if (!cancelled) return cancelled.error();
  return Json(nullptr);
}

}  // namespace corvanta::backend
