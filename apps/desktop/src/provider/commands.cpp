/*
 * Connects a sign-in attempt to the command interface: it checks the arguments, hands the call and
 * its id to run_cancellable, limits its time and turns the outcome into an answer. Expiry and
 * cancellation go through the same cancellable, so the attempt needs one way to stop early. The
 * launcher is held by reference and must outlive the attempt.
 */
#include "provider/commands.h"

#include <memory>

#include "common/runtime.h"
#include "common/uuid.h"

namespace corvanta::provider {

Result<Provider, std::string> decode_provider(const Json& value) {
  if (!value.is_string()) return Err(describe_invalid_type(value, "`apple` or `google`"));
  const auto& name = value.get_ref<const std::string&>();
  if (name == "apple") return Provider::apple;
  if (name == "google") return Provider::google;
  return Err("unknown variant `" + name + "`, expected `apple` or `google`");
}

void provider_sign_in(backend::Backend& backend, vault::Vault& vault, std::string id, Provider provider,
                      platform::UrlLauncher& launcher, Resolver resolver) {
  const auto uuid = parse_uuid(id);
  // A malformed id is rejected before the attempt or its timer starts.
  if (!uuid) return resolver.reject(CommandError::invalid);
  auto shared_resolver = std::make_shared<Resolver>(std::move(resolver));
  GMainContext* context = backend.client().context();
  // The states stay alive until the attempt has answered and ended.
  std::shared_ptr<backend::Backend> held_backend = backend.shared_from_this();
  std::shared_ptr<vault::Vault> held_vault = vault.shared_from_this();
  backend::run_cancellable(
      backend.pending(), context, *uuid,
      [held_backend, held_vault, provider, &launcher, context](GCancellable* cancellable, auto finish) {
        // The whole attempt is bounded; on expiry it is cancelled and ends as "cancelled".
        std::shared_ptr<GCancellable> held(G_CANCELLABLE(g_object_ref(cancellable)), g_object_unref);
        // The completion callback holds the timer and cancels it once a result is there. If the
        // 150,000 ms pass first, the timer cancels the cancellable, the attempt ends with
        // CommandError::cancelled, and the caller gets {"kind":"cancelled"}.
        auto limit = std::make_shared<Timer>(
            Timer::start(context, SIGN_IN_TIMEOUT, [held] { g_cancellable_cancel(held.get()); }));
        sign_in_with_provider(*held_backend, *held_vault, provider, launcher, cancellable,
                              [limit, finish, held_backend, held_vault](Result<Json> result) {
                                limit->cancel();
                                finish(std::move(result));
                              });
      },
      [shared_resolver, held_backend](Result<Json> result) {
        if (result) return shared_resolver->resolve(*result);
        // Two failures are ordinary answers for the caller: a cancellation, and `busy`, which the
        // attempt gives when it cannot bind the callback port.
        switch (result.error()) {
          case CommandError::cancelled:
            return shared_resolver->resolve(Json{{"kind", "cancelled"}});
          case CommandError::busy:
            return shared_resolver->resolve(Json{{"kind", "unavailable"}});
          default:
            return shared_resolver->reject(result.error());
        }
      });
}

}  // namespace corvanta::provider
